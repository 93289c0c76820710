/*
 * Codes planned blocks as LZX bits and collects them as one byte vector per data block. Write
 * prices the block types from the plan's code lengths, picks one, and emits header, trees and
 * tokens, or hands the raw bytes to WriteUncompressed. Both paths report progress through Advance,
 * which cuts a frame when the byte count reaches a multiple of the frame size. main_lengths_ and
 * length_lengths_ carry the trees from one compressed block to the next, so blocks must be written
 * in stream order. Finish closes a short last frame, and TakeFrames hands over what is complete.
 */
#include "cabinet/encode/lzx_stream_encoder.h"

#include <algorithm>
#include <cstring>

#include "cabinet/encode/lzx_code_lengths.h"

namespace {

constexpr uint32_t kFrame = lzx::kFrameSize;

// The end is exclusive, and a position on a boundary belongs to the frame it starts: 32767 gives
// 32768, and 32768 gives 65536.
uint32_t FrameEnd(uint32_t pos) { return (pos / kFrame + 1) * kFrame; }

}  // namespace

// writer_ is given the address of the vector in current_, so current_ must be initialized first
// and the vector object must stay in place; CutFrame moves out only its contents.
LzxStreamEncoder::LzxStreamEncoder(int window_exponent, uint32_t translation_size)
    : window_exponent_(window_exponent),
      slots_(lzx::PositionSlotCount(window_exponent)),
      translation_size_(translation_size),
      current_(std::make_unique<std::vector<uint8_t>>()),
      writer_(current_.get()) {}

std::vector<LzxStreamEncoder::TreeItem> LzxStreamEncoder::TreeItems(const uint8_t* lengths,
                                                                  const uint8_t* previous,
                                                                  int first, int last) {
  std::vector<TreeItem> items;
  int i = first;
  while (i < last) {
    int run = 1;
    while (i + run < last && lengths[i + run] == lengths[i]) ++run;
    // Zero runs take the longest form that fits: 60 zeros become symbol 18 for 51 (extra 31), then
    // symbol 17 for 9 (extra 5).
    if (lengths[i] == 0 && run >= 20) {
      int n = std::min(run, 51);
      items.push_back({18, 5, uint8_t(n - 20), -1});
      i += n;
    } else if (lengths[i] == 0 && run >= 4) {
      int n = std::min(run, 19);
      items.push_back({17, 4, uint8_t(n - 4), -1});
      i += n;
    } else if (run >= 4) {
      int n = std::min(run, 5);
      // Lengths are coded as the difference from the previous tree, modulo 17: old 5 and new 7
      // give 15. For a run, the difference is taken at its first position only, since the repeated
      // value is the length itself.
      items.push_back({19, 1, uint8_t(n - 4), int8_t((previous[i] + 17 - lengths[i]) % 17)});
      i += n;
    } else {
      items.push_back({uint8_t((previous[i] + 17 - lengths[i]) % 17), 0, 0, -1});
      ++i;
    }
  }
  return items;
}

// Fills pretree_lengths as well as returning the size in bits, so WriteTree must get the same
// items and lengths for the estimate to hold. The four bits per pretree symbol pay for the pretree
// itself.
uint64_t LzxStreamEncoder::TreeCost(const std::vector<TreeItem>& items, uint8_t* pretree_lengths) {
  uint32_t freqs[lzx::kNumPretreeSymbols] = {};
  for (const TreeItem& item : items) {
    ++freqs[item.symbol];
    if (item.second >= 0) ++freqs[item.second];
  }
  BuildCodeLengths(freqs, lzx::kMaxPretreeLength,
                   std::span<uint8_t>(pretree_lengths, lzx::kNumPretreeSymbols));
  uint64_t bits = 4 * lzx::kNumPretreeSymbols;
  for (const TreeItem& item : items) {
    bits += pretree_lengths[item.symbol] + item.extra_bits;
    if (item.second >= 0) bits += pretree_lengths[item.second];
  }
  return bits;
}

void LzxStreamEncoder::WriteTree(const std::vector<TreeItem>& items,
                                 const uint8_t* pretree_lengths) {
  uint16_t codes[lzx::kNumPretreeSymbols] = {};
  BuildCanonicalCodes(std::span<const uint8_t>(pretree_lengths, lzx::kNumPretreeSymbols), codes);
  for (int s = 0; s < lzx::kNumPretreeSymbols; ++s) writer_.Write(pretree_lengths[s], 4);
  for (const TreeItem& item : items) {
    writer_.Write(codes[item.symbol], pretree_lengths[item.symbol]);
    writer_.Write(item.extra, item.extra_bits);
    if (item.second >= 0) writer_.Write(codes[item.second], pretree_lengths[item.second]);
  }
}

void LzxStreamEncoder::WriteBlockHeader(int type, uint32_t size) {
  if (first_block_) {
    first_block_ = false;
    if (translation_size_ != 0) {
      writer_.Write(1, 1);
      writer_.Write(translation_size_ >> 16, 16);
      writer_.Write(translation_size_ & 0xFFFF, 16);
    } else {
      writer_.Write(0, 1);
    }
  }
  writer_.Write(uint32_t(type), 3);
  // The 24-bit size goes out high byte first: 70000 (0x011170) is written as 0x01, 0x11, 0x70.
  writer_.Write(size >> 16, 8);
  writer_.Write((size >> 8) & 0xFF, 8);
  writer_.Write(size & 0xFF, 8);
}

void LzxStreamEncoder::CutFrame() {
  // Padding has to reach the vector before it is moved out, or the frame's last bits would land in
  // the next frame.
  writer_.Align();
  frames_.push_back(std::move(*current_));
  current_->clear();
}

void LzxStreamEncoder::Advance(uint32_t bytes) {
  frame_done_ += bytes;
  // Only an exact multiple triggers the cut, so no step may cross a frame end. WriteUncompressed
  // splits its data there, and the tokenizer limits matches to it.
  if (frame_done_ % kFrame == 0) CutFrame();
}

void LzxStreamEncoder::WriteUncompressed(std::span<const uint8_t> data, const uint32_t* repeated_offsets) {
  WriteBlockHeader(lzx::kUncompressed, uint32_t(data.size()));
  // 1 to 16 bits of padding up to the next word.
  writer_.Write(0, writer_.pending_bits() == 0 ? 16 : 16 - writer_.pending_bits());
  uint8_t repeated[12];
  for (int i = 0; i < 3; ++i) {
    // An offset the tokens never set is never used: any valid value will do.
    const uint32_t r = repeated_offsets[i] != 0 ? repeated_offsets[i] : 1;
    for (int b = 0; b < 4; ++b) repeated[i * 4 + b] = uint8_t(r >> (8 * b));
  }
  writer_.WriteBytes(repeated, sizeof(repeated));
  size_t done = 0;
  while (done < data.size()) {
    uint32_t piece = std::min<uint32_t>(uint32_t(data.size() - done), FrameEnd(frame_done_) - frame_done_);
    writer_.WriteBytes(data.data() + done, piece);
    done += piece;
    Advance(piece);
  }
  // The pad byte follows the last Advance, so when an odd block ends on a frame boundary it opens
  // the next frame's bytes. Finish discards it if no data follows.
  if (data.size() & 1) {
    const uint8_t pad = 0;
    writer_.WriteBytes(&pad, 1);
  }
}

void LzxStreamEncoder::AddBlock(std::span<const uint8_t> data, int type) {
  if (!tokenizer_) tokenizer_.emplace(window_exponent_, true);
  // Only with type 0 may the plan skip the search, because a requested compressed type needs
  // tokens. A requested uncompressed block is planned too, which indexes its bytes and yields its
  // repeated offsets.
  Write(tokenizer_->Plan(data, type == 0), data, type, true);
}

void LzxStreamEncoder::WriteBlock(const LzxBlockPlan& plan, std::span<const uint8_t> data,
                                  bool may_store) {
  Write(plan, data, 0, may_store);
}

// frame_done_ may stay 0, although the stream is further on, because only its remainder modulo the
// frame size matters and the start is on a boundary.
void LzxStreamEncoder::ContinueAfter(const LzxTrees& trees) {
  first_block_ = false;
  std::memcpy(main_lengths_, trees.main, sizeof(main_lengths_));
  std::memcpy(length_lengths_, trees.length, sizeof(length_lengths_));
}

LzxTrees LzxStreamEncoder::trees() const {
  LzxTrees t;
  std::memcpy(t.main, main_lengths_, sizeof(t.main));
  std::memcpy(t.length, length_lengths_, sizeof(t.length));
  return t;
}

void LzxStreamEncoder::Write(const LzxBlockPlan& plan, std::span<const uint8_t> data, int type,
                             bool may_store) {
  if (plan.stored || type == lzx::kUncompressed) {
    // Storing leaves main_lengths_ and length_lengths_ alone: the next compressed block is coded
    // against the last compressed one.
    WriteUncompressed(data, plan.repeated);
    return;
  }
  const std::vector<LzxToken>& tokens = plan.tokens;
  const uint8_t* main_lengths = plan.main_lengths;
  const uint8_t* length_lengths = plan.length_lengths;
  const int main_count = lzx::kNumChars + 8 * slots_;
  uint8_t aligned_lengths[lzx::kNumAlignedSymbols] = {};
  BuildCodeLengths(plan.aligned_freq, lzx::kMaxAlignedLength, aligned_lengths);
  bool any_aligned = false;
  for (uint32_t f : plan.aligned_freq) any_aligned |= f != 0;
  // With no footer to count, eight lengths of 3 still form a complete code, which a caller asking
  // for an aligned block needs.
  if (!any_aligned) std::fill(std::begin(aligned_lengths), std::end(aligned_lengths), 3);

  auto items_low = TreeItems(main_lengths, main_lengths_, 0, lzx::kNumChars);
  auto items_high = TreeItems(main_lengths, main_lengths_, lzx::kNumChars, main_count);
  auto items_length = TreeItems(length_lengths, length_lengths_, 0, lzx::kNumLengthSymbols);
  uint8_t pre_low[lzx::kNumPretreeSymbols], pre_high[lzx::kNumPretreeSymbols],
      pre_length[lzx::kNumPretreeSymbols];
  // 27 bits are the block header, 3 for the type and 24 for the size. The stream header is left
  // out, being the same for each type.
  uint64_t verbatim = 27 + TreeCost(items_low, pre_low) + TreeCost(items_high, pre_high) +
                      TreeCost(items_length, pre_length);
  uint64_t aligned_saving = 0;
  uint64_t aligned_extra = 0;
  for (const LzxToken& t : tokens) {
    verbatim += main_lengths[t.main] + t.footer_bits;
    if (t.length_symbol >= 0) verbatim += length_lengths[t.length_symbol];
    if (t.footer_bits >= 3) {
      aligned_saving += 3;
      aligned_extra += aligned_lengths[t.footer & 7];
    }
  }
  // The aligned tree costs 24 bits, eight lengths of 3. With 100 eligible footers averaging 2 bits
  // for their low part, the change is 24 + 200 - 300, a gain of 76 bits.
  const uint64_t aligned = verbatim + 24 + aligned_extra - aligned_saving;
  // Counts the header, the most padding possible, three 32-bit offsets, the data and a possible
  // pad byte: 1000 bytes cost 8147 bits.
  const uint64_t stored = 27 + 16 + 96 + 8 * uint64_t(data.size()) + 8;
  if (type == 0) {
    type = lzx::kVerbatim;
    if (any_aligned && aligned < verbatim) type = lzx::kAligned;
    if (may_store && stored < std::min(verbatim, aligned)) type = lzx::kUncompressed;
  }
  if (type == lzx::kUncompressed) {
    WriteUncompressed(data, plan.repeated);
    return;
  }

  WriteBlockHeader(type, uint32_t(data.size()));
  if (type == lzx::kAligned) {
    for (uint8_t len : aligned_lengths) writer_.Write(len, 3);
  }
  WriteTree(items_low, pre_low);
  WriteTree(items_high, pre_high);
  WriteTree(items_length, pre_length);
  // Must come after TreeItems has taken its differences against the old lengths, and prepares the
  // base for the next block.
  std::memcpy(main_lengths_, main_lengths, sizeof(main_lengths_));
  std::memcpy(length_lengths_, length_lengths, sizeof(length_lengths_));

  uint16_t main_codes[lzx::kNumMainSymbolsMax] = {};
  uint16_t length_codes[lzx::kNumLengthSymbols] = {};
  uint16_t aligned_codes[lzx::kNumAlignedSymbols] = {};
  BuildCanonicalCodes(std::span<const uint8_t>(main_lengths, main_count), main_codes);
  BuildCanonicalCodes(plan.length_lengths, length_codes);
  BuildCanonicalCodes(aligned_lengths, aligned_codes);
  for (const LzxToken& t : tokens) {
    writer_.Write(main_codes[t.main], main_lengths[t.main]);
    if (t.length_symbol >= 0) {
      writer_.Write(length_codes[t.length_symbol], length_lengths[t.length_symbol]);
    }
    if (type == lzx::kAligned && t.footer_bits >= 3) {
      // Only the low three bits use the aligned tree: a 6-bit footer of 45 is written as 5 in
      // three plain bits, then the aligned code for 5.
      writer_.Write(t.footer >> 3, t.footer_bits - 3);
      writer_.Write(aligned_codes[t.footer & 7], aligned_lengths[t.footer & 7]);
    } else {
      writer_.Write(t.footer, t.footer_bits);
    }
    Advance(t.size);
  }
}

void LzxStreamEncoder::Finish() {
  // At a data block boundary only a padding byte can be left; it has no
  // data block to go to.
  if (frame_done_ % kFrame != 0) {
    CutFrame();
  } else {
    current_->clear();
  }
}

std::vector<std::vector<uint8_t>> LzxStreamEncoder::TakeFrames() {
  std::vector<std::vector<uint8_t>> frames = std::move(frames_);
  frames_.clear();
  return frames;
}

void LzxEncodeE8(uint8_t* frame, uint32_t count, uint32_t frame_start,
                 uint32_t translation_size) {
  if (translation_size == 0 || frame_start / kFrame >= uint32_t(lzx::kMaxFrames) ||
      count <= uint32_t(lzx::kE8TailBytes)) {
    return;
  }
  // Operands start before the tail, so that they lie wholly inside the frame.
  const uint32_t limit = count - lzx::kE8TailBytes;
  const int64_t size = translation_size;
  for (uint32_t i = 0; i < limit;) {
    if (frame[i] != 0xE8) {
      ++i;
      continue;
    }
    uint8_t* operand = frame + i + 1;
    const int64_t rel = int32_t(uint32_t(operand[0]) | uint32_t(operand[1]) << 8 |
                                uint32_t(operand[2]) << 16 | uint32_t(operand[3]) << 24);
    const int64_t position = int64_t(frame_start) + i;
    int64_t value = rel;
    // Targets inside the translation size become absolute; those that would reach or pass it wrap
    // to a negative value, which keeps the mapping reversible. At position 1000 with size
    // 12000000, 500 becomes 1500 and 11999500 becomes -500. Other operands stay as they are.
    if (rel >= -position && rel < size - position) {
      value = rel + position;
    } else if (rel >= size - position && rel < size) {
      value = rel - size;
    }
    const uint32_t v = uint32_t(value);
    for (int b = 0; b < 4; ++b) operand[b] = uint8_t(v >> (8 * b));
    // Stepping over the operand keeps an E8 byte inside it from being taken for another call.
    i += 5;
  }
}
