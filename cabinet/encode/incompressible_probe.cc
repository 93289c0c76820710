#include "cabinet/encode/incompressible_probe.h"

#include <cmath>

namespace {

constexpr size_t kMinProbeSize = 4096;
// Uniform bytes measure about 8 - 184 / size bits; text stays below 5.5 and
// machine code below 7. This limit leaves only data a Huffman coder would
// shrink by less than a third of a percent.
constexpr double kStoredEntropyBits = 7.97;

}  // namespace

bool LooksIncompressible(std::span<const uint8_t> data) {
  if (data.size() < kMinProbeSize) return false;
  uint32_t counts[4][256] = {};
  size_t i = 0;
  // Four tables break the store-to-load chains of repeated bytes.
  for (; i + 4 <= data.size(); i += 4) {
    ++counts[0][data[i]];
    ++counts[1][data[i + 1]];
    ++counts[2][data[i + 2]];
    ++counts[3][data[i + 3]];
  }
  for (; i < data.size(); ++i) ++counts[0][data[i]];
  const double size = double(data.size());
  double bits = 0;
  for (int b = 0; b < 256; ++b) {
    const uint32_t n = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
    if (n != 0) bits -= double(n) * std::log2(double(n) / size);
  }
  return bits / size >= kStoredEntropyBits;
}
