// The Quantum decoder on arbitrary data blocks.
#include "block_feeder.h"
#include "cabinet/quantum/quantum_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FeedBlocks(kQuantumDecoder, 10, 21, data, size);
  return 0;
}
