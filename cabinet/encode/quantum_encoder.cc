/*
 * Codes a folder block as a chain of literals and matches, each introduced by a selector symbol
 * that tells which models follow. EncodeBlock walks pos_, the offset in the folder, up to the
 * block's end and takes a match whenever the finder offers one that can be coded. The finder, pos_
 * and the models outlive the call, so blocks must be given in folder order.
 */
#include "cabinet/encode/quantum_encoder.h"

#include <algorithm>

#include "cabinet/encode/incompressible_probe.h"
#include "cabinet/encode/lzx_match_finder.h"
#include "cabinet/encode/quantum_arithmetic_encoder.h"
#include "cabinet/quantum/quantum_model.h"

namespace {

constexpr int kMaxChain = 64;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 259;

// Returns the last slot whose base is not above value: with bases 0, 4, 8 a value of 5 gives slot
// 1. The bases must ascend and the first must not exceed value, or the result is -1.
int SlotOf(const uint32_t* bases, int count, uint32_t value) {
  return int(std::upper_bound(bases, bases + count, value) - bases) - 1;
}

class QuantumFolderEncoder : public FolderEncoder {
 public:
  explicit QuantumFolderEncoder(int window_exponent)
      : exponent_(window_exponent),
        window_(uint32_t(1) << window_exponent),
        finder_(window_, kMaxChain) {
    selector_.Init(quantum::kSelectorSymbols);
    for (QuantumIndexedModel& m : literal_) m.Init(quantum::kLiteralSymbols);
    count3_ = quantum::PositionSlotCount(exponent_, quantum::kLength3Limit);
    count4_ = quantum::PositionSlotCount(exponent_, quantum::kLength4Limit);
    count5_ = quantum::PositionSlotCount(exponent_, 0);
    position3_.Init(count3_);
    position4_.Init(count4_);
    position5_.Init(count5_);
    length_.Init(quantum::kLengthSymbols);
  }

  uint16_t TypeCompress() const override { return uint16_t(2 | exponent_ << 8); }

  bool EncodeBlock(std::span<const uint8_t> block, bool, std::vector<uint8_t>* out) override {
    if (block.empty() || block.size() > kFolderBlockSize) return false;
    finder_.Append(block);
    QuantumArithmeticEncoder coder;
    const uint32_t end = pos_ + uint32_t(block.size());
    if (LooksIncompressible(block)) {
      // Quantum cannot store a block: code it as literals, without a search
      // and without indexing it: later matches cannot start there.
      for (uint8_t byte : block) EncodeLiteral(&coder, byte);
      // With pos_ at end the match loop below does not run for this block.
      finder_.Pass(end);
      pos_ = end;
    }
    while (pos_ < end) {
      // The bytes left in the block cap the length, since the block's coder ends there.
      const uint32_t limit = std::min(kMaxMatch, end - pos_);
      Match m = finder_.Find(pos_, kMinMatch, limit);
      // Matches of length 3 and 4 have their own, possibly shorter, reach; one from farther back
      // cannot be coded and a literal goes out instead.
      const uint32_t reach = m.length == 3   ? std::min(window_, quantum::kLength3Limit)
                             : m.length == 4 ? std::min(window_, quantum::kLength4Limit)
                                             : window_;
      if (m.length == 0 || m.distance > reach) {
        EncodeLiteral(&coder, finder_.At(pos_));
        ++pos_;
        continue;
      }
      EncodeMatch(&coder, m);
      // A match of 5 at position 100 skips 101 to 104 and goes on at 105.
      for (uint32_t p = pos_ + 1; p < pos_ + m.length; ++p) finder_.Skip(p);
      pos_ += m.length;
    }
    *out = coder.Finish();
    return true;
  }

 private:
  // The top two bits select the model and the low six are the symbol: 0xC5 is selector 3, then
  // symbol 5 in literal_[3].
  void EncodeLiteral(QuantumArithmeticEncoder* coder, uint8_t byte) {
    coder->Encode(&selector_, byte >> 6);
    coder->Encode(&literal_[byte >> 6], byte & 63);
  }

  void EncodeMatch(QuantumArithmeticEncoder* coder, const Match& m) {
    QuantumIndexedModel* position;
    int count;
    if (m.length == 3) {
      coder->Encode(&selector_, 4);
      position = &position3_;
      count = count3_;
    } else if (m.length == 4) {
      coder->Encode(&selector_, 5);
      position = &position4_;
      count = count4_;
    } else {
      coder->Encode(&selector_, 6);
      // Lengths 5 to 259 become 0 to 254; the slot is coded and the distance from its base follows
      // as raw bits.
      const uint32_t value = m.length - 5;
      const int slot = SlotOf(quantum::kLengthBase.data(), quantum::kLengthSymbols, value);
      coder->Encode(&length_, slot);
      coder->Raw(value - quantum::kLengthBase[slot], quantum::LengthExtraBits(slot));
      position = &position5_;
      count = count5_;
    }
    // Distances start at 1 and are coded from 0. Searching only count slots keeps the result
    // within the symbols of the chosen position model.
    const uint32_t value = m.distance - 1;
    const int slot = SlotOf(quantum::kPositionBase.data(), count, value);
    coder->Encode(position, slot);
    coder->Raw(value - quantum::kPositionBase[slot], quantum::PositionExtraBits(slot));
  }

  int exponent_;
  uint32_t window_;
  MatchFinder finder_;
  uint32_t pos_ = 0;
  int count3_, count4_, count5_;
  QuantumIndexedModel selector_;
  QuantumIndexedModel literal_[4];
  QuantumIndexedModel position3_, position4_, position5_;
  QuantumIndexedModel length_;
};

}  // namespace

std::unique_ptr<FolderEncoder> MakeQuantumEncoder(int window_exponent) {
  return std::make_unique<QuantumFolderEncoder>(window_exponent);
}
