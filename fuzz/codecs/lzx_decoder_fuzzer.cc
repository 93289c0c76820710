// The LZX decoder on arbitrary data blocks.
#include "block_feeder.h"
#include "cabinet/lzx/lzx_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FeedBlocks(kLzxDecoder, 15, 21, kNoOutputLimit, data, size);
  return 0;
}
