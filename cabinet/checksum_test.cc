/*
 * Compares the wide-stride checksum with a plain word-by-word one, and with two fixed results.
 */
#include "cabinet/checksum.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The checksum word by word, as the format describes it.
uint32_t Reference(const std::vector<uint8_t>& d, uint32_t seed) {
  size_t i = 0;
  for (; i + 4 <= d.size(); i += 4) seed ^= uint32_t(d[i]) | d[i + 1] << 8 | d[i + 2] << 16 | uint32_t(d[i + 3]) << 24;
  uint32_t tail = 0;
  for (; i < d.size(); ++i) tail = tail << 8 | d[i];
  return seed ^ tail;
}

TEST(ChecksumTest, MatchesTheWordByWordDefinition) {
  EXPECT_EQ(cab::Checksum(nullptr, 0, 0x1234), 0x1234u);
  std::vector<uint8_t> seven = {1, 2, 3, 4, 5, 6, 7};
  // The word 0x04030201 XOR the tail 0x050607 gives 0x04060406.
  EXPECT_EQ(cab::Checksum(seven.data(), seven.size(), 0), 0x04060406u);
  std::vector<uint8_t> data;
  // Sizes 0 to 79 reach every stride and tail length; 79 is 64 + 8 + 4 + 3.
  for (size_t size = 0; size < 80; ++size) {
    EXPECT_EQ(cab::Checksum(data.data(), data.size(), 0xA5A5A5A5), Reference(data, 0xA5A5A5A5)) << size;
    data.push_back(uint8_t(size * 37 + 11));
  }
}

}  // namespace
