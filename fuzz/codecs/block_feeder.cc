/*
 * Turns one byte string into a decoder's window size and a run of blocks, clamping each length so
 * that the copies stay inside both the data and the buffers.
 */
#include "block_feeder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cabinet/testing/memory_files.h"

void FeedBlocks(const DecoderOps& ops, int min_exponent, int max_exponent, size_t max_total_output,
                const uint8_t* data, size_t size) {
  if (size < 1) return;
  // With limits 15 and 21, a first byte of 10 gives 15 + 10 % 7 = 18, a window of 262144 bytes.
  const int exponent = min_exponent + data[0] % (max_exponent - min_exponent + 1);
  DecoderConfig config{uint32_t(exponent), uint32_t(1) << exponent};
  uint32_t max_output = kDecoderMaxBlock;
  uint32_t min_input = 0;
  void* handle = nullptr;
  if (ops.create(&max_output, &config, cabtest::MallocIo(), &min_input, &handle) !=
      DecoderResult::Ok) {
    return;
  }
  std::vector<uint8_t> input(min_input), output(kDecoderMaxBlock);
  size_t pos = 1;
  size_t output_left = max_total_output;
  while (pos + 4 <= size && output_left > 0) {
    const size_t length = std::min<size_t>(data[pos] | data[pos + 1] << 8, min_input);
    uint32_t wanted = (data[pos + 2] | data[pos + 3] << 8) % (kDecoderMaxBlock + 1);
    wanted = uint32_t(std::min<size_t>(wanted, output_left));
    // Charged before decoding, so failed blocks count too: under a limit of 4096, requests for
    // 3000 and 2000 get 3000 and 1096.
    output_left -= wanted;
    pos += 4;
    const size_t n = std::min(length, size - pos);
    std::memcpy(input.data(), data + pos, n);
    pos += n;
    if (ops.decompress(handle, input.data(), uint32_t(n), output.data(), &wanted) !=
        DecoderResult::Ok) {
      ops.reset(handle);
    }
  }
  ops.destroy(handle);
}
