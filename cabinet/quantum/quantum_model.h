// Quantum's adaptive frequency models and its slot tables, shared by the
// decoder and the encoder (cabinet/encode), which must update them identically.
//
// A model of n symbols keeps n + 1 entries of (cumulative frequency, symbol),
// entry 0 holding the total and entry n holding 0, most frequent symbols
// first after each full rebuild. Thread-safe: none; a model belongs to one
// coder.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace quantum {

constexpr int kMinWindowExponent = 10;
constexpr int kMaxWindowExponent = 21;
constexpr int kMaxModelSymbols = 64;
constexpr int kSelectorSymbols = 7;
constexpr int kLiteralSymbols = 64;
constexpr int kLengthSymbols = 27;
constexpr int kPositionSlots = 42;
constexpr uint32_t kRescaleAbove = 3800;
constexpr int kFirstRebuildAfter = 4;
constexpr int kRebuildEvery = 50;

constexpr int PositionExtraBits(int slot) { return slot < 2 ? 0 : slot / 2 - 1; }
constexpr int LengthExtraBits(int slot) {
  return slot < 6 ? 0 : slot < 26 ? (slot - 6) / 4 + 1 : 0;
}

template <int kCount, int (*kExtra)(int)>
constexpr std::array<uint32_t, kCount> RunningBases() {
  std::array<uint32_t, kCount> bases{};
  uint32_t base = 0;
  for (int slot = 0; slot < kCount; ++slot) {
    bases[slot] = base;
    base += uint32_t(1) << kExtra(slot);
  }
  return bases;
}
inline constexpr std::array<uint32_t, kPositionSlots> kPositionBase =
    RunningBases<kPositionSlots, PositionExtraBits>();
inline constexpr std::array<uint32_t, kLengthSymbols> kLengthBase =
    RunningBases<kLengthSymbols, LengthExtraBits>();

// The slots of a position model: those whose base is below the window size
// and below `limit` (4096 for length-3 matches, 262144 for length 4, none
// for longer ones).
constexpr int PositionSlotCount(int window_exponent, uint32_t limit) {
  const uint64_t window = uint64_t(1) << window_exponent;
  int count = 0;
  while (count < kPositionSlots && kPositionBase[count] < window &&
         (limit == 0 || kPositionBase[count] < limit)) {
    ++count;
  }
  return count;
}
constexpr uint32_t kLength3Limit = 4096;
constexpr uint32_t kLength4Limit = 262144;

// Exact division by a model's total, by a multiplication: the arithmetic
// coders divide products of a cumulative frequency (at most the total, which
// never exceeds kRescaleAbove when a symbol is coded) and a 16-bit range,
// numerators below 2^28. For such numerators x and a divisor d with
// l = ceil(log2 d), floor(x / d) = (x * ceil(2^(28 + l) / d)) >> (28 + l).
struct TotalReciprocal {
  uint32_t multiplier;
  uint32_t shift;
};
constexpr int kNumeratorBits = 28;
constexpr uint32_t kMaxTotal = kRescaleAbove;
inline constexpr std::array<TotalReciprocal, kMaxTotal + 1> kTotalReciprocals = [] {
  std::array<TotalReciprocal, kMaxTotal + 1> table{};
  for (uint32_t d = 1; d <= kMaxTotal; ++d) {
    uint32_t l = 0;
    while ((uint32_t(1) << l) < d) ++l;
    const uint32_t shift = uint32_t(kNumeratorBits) + l;
    table[d] = {uint32_t(((uint64_t(1) << shift) + d - 1) / d), shift};
  }
  return table;
}();
// numerator / total for numerator < 2^28 and 1 <= total <= kMaxTotal.
inline uint32_t DivideByTotal(uint32_t numerator, uint32_t total) {
  const TotalReciprocal r = kTotalReciprocals[total];
  return uint32_t((uint64_t(numerator) * r.multiplier) >> r.shift);
}

class Model {
 public:
  // n symbols (1..64), all of frequency 1.
  void Init(int symbols);

  int symbols() const { return symbols_; }
  uint32_t total() const { return cumulative_[0]; }
  // Entry i: its symbol and the bounds [cumulative(i + 1), cumulative(i)).
  uint32_t cumulative(int entry) const { return cumulative_[entry]; }
  int symbol(int entry) const { return symbol_[entry]; }
  // The entry that holds `symbol`.
  int EntryOf(int symbol) const;
  // The first entry i whose cumulative(i + 1) is at most
  // floor(scaled / range) (range 1 to 65536), found without the division:
  // c > floor(x / r) exactly when c * r > x.
  int EntryForScaled(uint32_t scaled, uint32_t range) const {
    int entry = 0;
    while (uint32_t(cumulative_[entry + 1]) * range > scaled) ++entry;
    return entry;
  }
  // Counts one more use of entry i, rescaling when the total passes 3800:
  // eight entries at a time, with no branch that depends on i.
  void Update(int entry) {
    const Lanes last = Lanes{} + uint16_t(entry);
    for (int k = 0; k < lane_groups_; ++k) {
      const Lanes grow = reinterpret_cast<Lanes>(kLaneIndex + uint16_t(k * kLanes) <= last) & uint16_t(8);
      const Lanes sum = Group(k) + grow;
      std::memcpy(&cumulative_[k * kLanes], &sum, sizeof sum);
    }
    if (cumulative_[0] > kRescaleAbove) Rescale();
  }

 private:
  void Rescale();

  // Eight cumulative frequencies at a time; entries past n stay 0.
  using Lanes = uint16_t __attribute__((vector_size(16)));
  static constexpr int kLanes = 8;
  static constexpr int kCumulativeSlots = (kMaxModelSymbols + 1 + kLanes - 1) / kLanes * kLanes;
  static constexpr Lanes kLaneIndex = {0, 1, 2, 3, 4, 5, 6, 7};
  Lanes Group(int k) const {
    Lanes group;
    std::memcpy(&group, &cumulative_[k * kLanes], sizeof group);
    return group;
  }

  int symbols_ = 0;
  int lane_groups_ = 0;  // groups of kLanes that cover entries 0 to n
  int shifts_left_ = kFirstRebuildAfter;
  alignas(16) uint16_t cumulative_[kCumulativeSlots] = {};
  uint16_t symbol_[kMaxModelSymbols + 1] = {};
};

}  // namespace quantum
