/*
 * Plans blocks by choosing matches and deriving code lengths from the resulting tokens. Plan
 * appends the data to the finder, then either marks the block stored or runs Tokenize and
 * CodeLengths. Tokenize asks FindAt for the best-priced match at a position, and AddMatch turns
 * the choice into a token and updates the repeated offsets. The code lengths and literal average
 * of one block set the prices for the next, so blocks must be planned in stream order.
 */
#include "cabinet/encode/lzx_tokenizer.h"

#include <algorithm>
#include <cstring>

#include "cabinet/encode/incompressible_probe.h"
#include "cabinet/encode/lzx_code_lengths.h"

namespace {

constexpr uint32_t kFrame = lzx::kFrameSize;
constexpr int kMaxChain = 128;
constexpr uint32_t kNiceLength = 257;
constexpr int kUnseenMatchBits = 12;
constexpr int kUnseenLengthBits = 8;

uint32_t FrameEnd(uint32_t pos) { return (pos / kFrame + 1) * kFrame; }

// Picks the last slot whose base is not above the offset. The search starts at slot 3 because
// slots 0 to 2 name the repeated offsets.
int SlotOf(uint32_t offset, int slots) {
  const uint32_t* begin = lzx::kPositionBase.data() + 3;
  const uint32_t* end = lzx::kPositionBase.data() + slots;
  return int(std::upper_bound(begin, end, offset) - lzx::kPositionBase.data()) - 1;
}

}  // namespace

LzxTokenizer::LzxTokenizer(int window_exponent, bool at_stream_start)
    : slots_(lzx::PositionSlotCount(window_exponent)),
      finder_((uint32_t(1) << window_exponent) - 3, kMaxChain) {
  // 0 can stand for unknown because real distances start at 1: AddMatch never finds it equal to
  // one, and MatchLength rejects it.
  const uint32_t r = at_stream_start ? 1 : 0;
  r0_ = r1_ = r2_ = r;
}

void LzxTokenizer::AddHistory(std::span<const uint8_t> data) {
  if (data.empty()) return;
  finder_.Append(data);
  stream_pos_ += uint32_t(data.size());
  // One Skip of the last position indexes the whole run before it; the final three positions
  // follow once more data is appended.
  finder_.Skip(stream_pos_ - 1);
}

// Bits of a match as the previous block's trees would code it (new
// symbols at a guessed length), and of an average literal.
int LzxTokenizer::MatchPrice(uint32_t length, uint32_t distance, bool repeated) const {
  int slot = 0;
  if (repeated) {
    slot = distance == r0_ ? 0 : distance == r1_ ? 1 : 2;
  } else {
    slot = SlotOf(distance, slots_);
  }
  // The main symbol holds short lengths directly. With a minimum match of 2 and 7 primary lengths,
  // length 5 has header 3, while length 20 has header 7 and length symbol 11.
  const uint32_t header = std::min<uint32_t>(length - lzx::kMinMatch, lzx::kNumPrimaryLengths);
  const int main = main_lengths_[lzx::kNumChars + slot * 8 + int(header)];
  // A length of 0 means the previous block had no such symbol, or there was none, so a guess
  // replaces it; taking 0 as the price would make unseen symbols look free.
  int price = (main != 0 ? main : kUnseenMatchBits) + (repeated ? 0 : lzx::FooterBits(slot));
  if (header == lzx::kNumPrimaryLengths) {
    const int len = length_lengths_[length - lzx::kMinMatch - lzx::kNumPrimaryLengths];
    price += len != 0 ? len : kUnseenLengthBits;
  }
  return price;
}

LzxTokenizer::Candidate LzxTokenizer::FindAt(uint32_t pos, uint32_t limit) {
  const uint32_t max_length = std::min<uint32_t>(lzx::kMaxMatch, limit - pos);
  Candidate best;
  int best_saving = 0;
  auto consider = [&](uint32_t length, uint32_t distance, bool repeated) {
    // At 8 bits per literal, a three-byte match priced at 22 bits saves 2, while one priced at 25
    // loses 1 and is dropped. best_saving starts at 0, so a match must beat literals outright.
    const int saving = int(length) * literal_bits_ - MatchPrice(length, distance, repeated);
    if (saving > best_saving) {
      best_saving = saving;
      best = Candidate{length, distance, repeated, saving};
    }
  };
  Match matches[kMaxCandidates];
  const int found = finder_.FindAll(pos, 3, max_length, matches, kMaxCandidates);
  for (int i = 0; i < found; ++i) consider(matches[i].length, matches[i].distance, false);
  // Repeated offsets carry no footer, so they may pay from the minimum match length, below the
  // three bytes asked of the finder.
  for (uint32_t r : {r0_, r1_, r2_}) {
    const uint32_t n = finder_.MatchLength(pos, r, max_length);
    if (n >= uint32_t(lzx::kMinMatch)) consider(n, r, true);
  }
  return best;
}

void LzxTokenizer::AddMatch(uint32_t length, uint32_t distance, std::vector<LzxToken>* tokens) {
  int slot;
  uint32_t footer = 0;
  int footer_bits = 0;
  // The distance alone decides the slot, so an ordinary match that equals a repeated offset gets
  // the short form too. Reusing an offset swaps it with the first, and a new one shifts the
  // others: from (10, 20, 30), distance 30 gives (30, 20, 10), but 40 gives (40, 10, 20).
  if (distance == r0_) {
    slot = 0;
  } else if (distance == r1_) {
    slot = 1;
    std::swap(r0_, r1_);
  } else if (distance == r2_) {
    slot = 2;
    std::swap(r0_, r2_);
  } else {
    slot = SlotOf(distance, slots_);
    footer_bits = lzx::FooterBits(slot);
    footer = distance - lzx::kPositionBase[slot];
    r2_ = r1_;
    r1_ = r0_;
    r0_ = distance;
  }
  const uint32_t header = std::min<uint32_t>(length - lzx::kMinMatch, lzx::kNumPrimaryLengths);
  LzxToken t;
  t.main = uint16_t(lzx::kNumChars + slot * 8 + int(header));
  t.length_symbol = header == lzx::kNumPrimaryLengths
                        ? int16_t(length - lzx::kMinMatch - lzx::kNumPrimaryLengths)
                        : int16_t(-1);
  t.footer_bits = uint8_t(footer_bits);
  t.footer = footer;
  t.size = length;
  tokens->push_back(t);
}

void LzxTokenizer::Tokenize(uint32_t start, uint32_t end, std::vector<LzxToken>* tokens) {
  uint32_t pos = start;
  auto limit_at = [&](uint32_t p) { return std::min(end, FrameEnd(p)); };
  auto literal = [&](uint32_t p) { tokens->push_back(LzxToken{finder_.At(p), -1, 0, 0, 1}); };
  Candidate cur = FindAt(pos, limit_at(pos));
  while (pos < end) {
    if (cur.length == 0) {
      literal(pos);
      ++pos;
      if (pos < end) cur = FindAt(pos, limit_at(pos));
      continue;
    }
    // visited is the first position not yet passed to the finder, which must see each at most
    // once. For a match of 6 at 100 with a look at 101, only 102 to 105 are skipped.
    uint32_t visited = pos + 1;
    if (cur.length < kNiceLength && pos + 1 < limit_at(pos)) {
      Candidate next = FindAt(pos + 1, limit_at(pos + 1));
      visited = pos + 2;
      // A better match one byte later wins: this byte becomes a literal and the later match is
      // then tested against its own successor.
      if (next.saving > cur.saving) {
        literal(pos);
        ++pos;
        cur = next;
        continue;
      }
    }
    AddMatch(cur.length, cur.distance, tokens);
    for (uint32_t p = visited; p < pos + cur.length; ++p) finder_.Skip(p);
    pos += cur.length;
    if (pos < end) cur = FindAt(pos, limit_at(pos));
  }
}

void LzxTokenizer::CodeLengths(LzxBlockPlan* plan) {
  const int main_count = lzx::kNumChars + 8 * slots_;
  uint32_t main_freq[lzx::kNumMainSymbolsMax] = {};
  uint32_t length_freq[lzx::kNumLengthSymbols] = {};
  for (const LzxToken& t : plan->tokens) {
    ++main_freq[t.main];
    if (t.length_symbol >= 0) ++length_freq[t.length_symbol];
    if (t.footer_bits >= 3) ++plan->aligned_freq[t.footer & 7];
  }
  BuildCodeLengths(std::span<const uint32_t>(main_freq, main_count), lzx::kMaxCodeLength,
                   plan->main_lengths);
  BuildCodeLengths(length_freq, lzx::kMaxCodeLength, plan->length_lengths);
  std::memcpy(main_lengths_, plan->main_lengths, sizeof(main_lengths_));
  std::memcpy(length_lengths_, plan->length_lengths, sizeof(length_lengths_));
  uint64_t literal_bits = 0, literals = 0;
  for (int c = 0; c < lzx::kNumChars; ++c) {
    literal_bits += uint64_t(main_freq[c]) * plan->main_lengths[c];
    literals += main_freq[c];
  }
  // Rounds to the nearest bit, at least 1: 3 literals in 20 bits give 7. A block without literals
  // keeps the earlier average.
  if (literals != 0) {
    literal_bits_ = int(std::max<uint64_t>(1, (literal_bits + literals / 2) / literals));
  }
}

LzxBlockPlan LzxTokenizer::Plan(std::span<const uint8_t> data, bool may_store) {
  const uint32_t start = stream_pos_;
  const uint32_t end = start + uint32_t(data.size());
  finder_.Append(data);
  stream_pos_ = end;
  LzxBlockPlan plan;
  if (may_store && LooksIncompressible(data)) {
    plan.stored = true;
    // Indexed all the same: later data may repeat it.
    finder_.Skip(end - 1);
  } else {
    plan.tokens.reserve(data.size() / 2 + 16);
    Tokenize(start, end, &plan.tokens);
    CodeLengths(&plan);
  }
  // Filled for tokenized blocks too, because the encoder may still store them, and later tokens
  // count on these offsets.
  plan.repeated[0] = r0_;
  plan.repeated[1] = r1_;
  plan.repeated[2] = r2_;
  return plan;
}
