#include "addon/listing/page_fingerprint.h"

#include <cstring>

namespace {

constexpr size_t kLanes = 8;
constexpr size_t kStripe = kLanes * sizeof(uint64_t);

// Odd 64-bit constants, one per lane, and one for the final mix.
constexpr uint64_t kLaneKeys[kLanes] = {0x9E3779B97F4A7C15, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9,
                                        0xD6E8FEB86659FD93, 0xFF51AFD7ED558CCD, 0xC4CEB9FE1A85EC53,
                                        0x27D4EB2F165667C5, 0x94D049BB133111EB};
constexpr uint64_t kMix = 0x9FB21C651E98DF25;

uint64_t Load(const unsigned char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

uint64_t Avalanche(uint64_t h) {
  h ^= h >> 33;
  h *= kMix;
  h ^= h >> 29;
  h *= kLaneKeys[0];
  h ^= h >> 32;
  return h;
}

}  // namespace

// Eight independent lanes over 64-byte stripes: each lane sums its words
// and the products of the two halves of each keyed word (the sums keep what
// a product loses when a half keys to zero); the compiler vectorises the
// stripe loop.
PageFingerprint PageFingerprint::Of(std::u16string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size() * sizeof(char16_t);
  uint64_t sums[kLanes], products[kLanes];
  for (size_t k = 0; k < kLanes; ++k) sums[k] = products[k] = kLaneKeys[k] ^ size;
  size_t at = 0;
  for (; at + kStripe <= size; at += kStripe) {
    for (size_t k = 0; k < kLanes; ++k) {
      const uint64_t word = Load(bytes + at + k * sizeof(uint64_t));
      const uint64_t keyed = word ^ kLaneKeys[k];
      sums[k] += word;
      products[k] += uint64_t{static_cast<uint32_t>(keyed)} * static_cast<uint32_t>(keyed >> 32);
    }
  }
  uint64_t h = size * kMix;
  for (size_t k = 0; k < kLanes; ++k) {
    h = (h ^ Avalanche(sums[k])) * kLaneKeys[(k + 1) % kLanes];
    h = (h ^ Avalanche(products[k])) * kLaneKeys[(k + 3) % kLanes];
  }
  for (; at < size; ++at) h = (h ^ bytes[at]) * kMix;
  return {text.size(), Avalanche(h)};
}
