/*
 * Folds a block into the seed by XOR in shrinking strides of 32, 8 and 4 bytes, then adds the last
 * 1 to 3 bytes.
 */
#include "cabinet/checksum.h"

#include <bit>
#include <cstring>

namespace cab {

uint32_t Checksum(const uint8_t* data, size_t size, uint32_t seed) {
  // Words in four independent lanes; XOR does not care how they are paired.
  uint64_t lanes[4] = {};
  size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    uint64_t w[4];
    std::memcpy(w, data + i, 32);
    for (int k = 0; k < 4; ++k) lanes[k] ^= w[k];
  }
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    std::memcpy(&w, data + i, 8);
    lanes[0] ^= w;
  }
  uint64_t wide = lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3];
  if constexpr (std::endian::native == std::endian::big) wide = __builtin_bswap64(wide);
  // Each half of the wide word holds one 32-bit sum. The byte swap on big-endian machines also
  // exchanges the halves, which makes no difference as both are folded in.
  uint32_t sum = seed ^ uint32_t(wide) ^ uint32_t(wide >> 32);
  for (; i + 4 <= size; i += 4) {
    sum ^= uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 |
           uint32_t(data[i + 3]) << 24;
  }
  uint32_t tail = 0;
  // The first tail byte is the most significant, unlike in full words: 5, 6, 7 give 0x050607.
  switch (size - i) {
    case 3:
      tail = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
      break;
    case 2:
      tail = uint32_t(data[i]) << 8 | data[i + 1];
      break;
    case 1:
      tail = data[i];
      break;
    default:
      break;
  }
  return sum ^ tail;
}

}  // namespace cab
