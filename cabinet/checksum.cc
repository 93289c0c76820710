#include "cabinet/checksum.h"

#include <bit>
#include <cstring>

namespace cab {

uint32_t Checksum(const uint8_t* data, size_t size, uint32_t seed) {
  uint64_t wide = 0;
  size_t i = 0;
  // Two words at a time; XOR is independent of how the words are paired.
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    std::memcpy(&w, data + i, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    wide ^= w;
  }
  uint32_t sum = seed ^ uint32_t(wide) ^ uint32_t(wide >> 32);
  for (; i + 4 <= size; i += 4) {
    sum ^= uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 |
           uint32_t(data[i + 3]) << 24;
  }
  uint32_t tail = 0;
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
