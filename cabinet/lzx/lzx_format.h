// Constants and tables of the LZX bit stream, shared by the decoder and the
// encoder (cabinet/encode).
//
// Offsets are kept as the stream's formatted offsets minus 2: a match of
// position slot s >= 3 with footer value f has offset kPositionBase[s] + f.
// Slots 0, 1 and 2 name the repeated offsets R0, R1 and R2.
// Thread-safe: constants only.
#pragma once

#include <array>
#include <cstdint>

namespace lzx {

constexpr int kMinWindowExponent = 15;
constexpr int kMaxWindowExponent = 21;
constexpr int kFrameSize = 32768;          // output of one data block
constexpr int kMaxFrames = 32768;          // E8 translation stops after this many frames
constexpr int kNumChars = 256;
constexpr int kMaxPositionSlots = 50;
constexpr int kNumMainSymbolsMax = kNumChars + 8 * kMaxPositionSlots;
constexpr int kNumLengthSymbols = 249;
constexpr int kNumAlignedSymbols = 8;
constexpr int kNumPretreeSymbols = 20;
constexpr int kMinMatch = 2;
constexpr int kMaxMatch = 257;
constexpr int kNumPrimaryLengths = 7;      // length header 7 means: a length symbol follows
constexpr int kMaxCodeLength = 16;         // main and length trees
constexpr int kMaxPretreeLength = 15;      // 4-bit lengths
constexpr int kMaxAlignedLength = 7;       // 3-bit lengths
constexpr int kE8TailBytes = 10;           // the last bytes of a frame are never translated

enum BlockType : int { kVerbatim = 1, kAligned = 2, kUncompressed = 3 };

// Footer bits of a position slot: 0, 0, 0, 0, 1, 1, 2, 2, ..., 16, 16, then 17.
constexpr int FooterBits(int slot) { return slot < 4 ? 0 : slot < 36 ? slot / 2 - 1 : 17; }

// Position bases minus 2 (slot 3 gives offset 1).
constexpr std::array<uint32_t, kMaxPositionSlots + 1> MakePositionBases() {
  std::array<uint32_t, kMaxPositionSlots + 1> bases{};
  uint32_t base = 0;
  for (int slot = 0; slot <= kMaxPositionSlots; ++slot) {
    bases[slot] = base - 2;  // slots 0..2 wrap around; they are never used as bases
    base += uint32_t(1) << FooterBits(slot);
  }
  return bases;
}
inline constexpr std::array<uint32_t, kMaxPositionSlots + 1> kPositionBase = MakePositionBases();

// The number of position slots of a window of 2^exponent bytes (30 at 15,
// 50 at 21).
constexpr int PositionSlotCount(int window_exponent) {
  uint64_t window = uint64_t(1) << window_exponent;
  int slots = 4;
  uint64_t reach = 4;
  while (reach < window) {
    reach += uint64_t(1) << FooterBits(slots);
    ++slots;
  }
  return slots;
}

}  // namespace lzx
