// The Quantum decoder on arbitrary data blocks. Its arithmetic decoding
// costs far more per output byte than LZX's, so an input may ask for 4 KiB
// of output in all: several blocks, a window that wraps at the smallest
// sizes, and still many inputs a second.
#include "block_feeder.h"
#include "cabinet/quantum/quantum_decoder.h"

namespace {
constexpr size_t kMaxOutputPerInput = 4096;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FeedBlocks(kQuantumDecoder, 10, 21, kMaxOutputPerInput, data, size);
  return 0;
}
