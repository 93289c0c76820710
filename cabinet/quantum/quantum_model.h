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
  // The first entry i whose cumulative(i + 1) is at most value.
  int EntryFor(uint32_t value) const {
    int entry = 0;
    while (cumulative_[entry + 1] > value) ++entry;
    return entry;
  }

  // Counts one more use of entry i, rescaling when the total passes 3800.
  void Update(int entry);

 private:
  void Rescale();

  int symbols_ = 0;
  int shifts_left_ = kFirstRebuildAfter;
  uint16_t cumulative_[kMaxModelSymbols + 1] = {};
  uint16_t symbol_[kMaxModelSymbols + 1] = {};
};

}  // namespace quantum
