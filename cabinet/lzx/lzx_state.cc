/*
 * Decodes the LZX blocks of one folder into a circular window and hands each request's bytes to
 * the caller from there. Decompress loops over blocks: ReadBlockHeader sets type, size and trees,
 * DecodeCompressed or CopyUncompressed advances window_pos_, and CopyOut takes the last `wanted`
 * bytes. Call translation touches the output copy alone, so later matches still see the bytes as
 * coded. Block state, code lengths and repeated offsets persist between calls, so data blocks must
 * come in order, after Init, with Reset before another folder.
 */
#include "cabinet/lzx/lzx_state.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace lzx {

// Positions wrap by masking, which works only for a power-of-two size. Clearing the window makes a
// match that reaches before the first output read zeros; Reset does not clear it again.
void LzxState::Init(uint8_t* window, uint32_t window_size) {
  window_ = window;
  window_size_ = window_size;
  window_mask_ = window_size - 1;
  int exponent = 0;
  while ((uint32_t(1) << exponent) < window_size) ++exponent;
  slots_ = PositionSlotCount(exponent);
  std::memset(window_, 0, window_size_);
  Reset();
}

// The lengths must be zero because ReadLengths takes a folder's first trees as deltas against
// them. Block type 0 keeps the first header from skipping a padding byte.
void LzxState::Reset() {
  std::memset(main_lengths_, 0, sizeof(main_lengths_));
  std::memset(length_lengths_, 0, sizeof(length_lengths_));
  std::memset(aligned_lengths_, 0, sizeof(aligned_lengths_));
  r0_ = r1_ = r2_ = 1;
  window_pos_ = 0;
  header_due_ = true;
  header_pending_ = true;
  block_type_ = 0;
  block_size_ = 0;
  block_remaining_ = 0;
  translation_size_ = 0;
  translation_position_ = 0;
  frame_count_ = 0;
}

DecoderResult LzxState::Decompress(const uint8_t* input, uint32_t input_count, uint8_t* output,
                                   uint32_t wanted) {
  // Every data block starts a fresh word stream; a running uncompressed
  // block continues byte-wise from the block's first byte.
  reader_.Attach(input, input_count);
  uint32_t remaining = wanted;
  bool ok = true;
  while (remaining > 0) {
    ok = !header_due_ || ReadBlockHeader();
    if (!ok) break;
    // A block may outlast the request: with 40000 bytes left and 32768 wanted, the remaining 7232
    // are decoded by the next call without a new header. A block of size 0 gives a run of 0 and
    // leads straight to the next header.
    const uint32_t run = std::min(block_remaining_, remaining);
    ok = block_type_ == kUncompressed ? CopyUncompressed(run) : DecodeCompressed(run);
    if (!ok) break;
    block_remaining_ -= run;
    remaining -= run;
    if (block_remaining_ == 0) header_due_ = true;
  }
  uint32_t frame = frame_count_++;
  if (!ok) return DecoderResult::DataError;
  CopyOut(output, wanted);
  if (translation_size_ != 0 && frame < uint32_t(kMaxFrames)) TranslateE8(output, wanted);
  return DecoderResult::Ok;
}

bool LzxState::ReadBlockHeader() {
  if (header_pending_) {
    header_pending_ = false;
    if (reader_.Read(1)) {
      // The high half is read in its own statement because C++ does not fix the order in which the
      // operands of | are evaluated.
      uint32_t high = reader_.Read(16);
      translation_size_ = high << 16 | reader_.Read(16);
    } else {
      translation_size_ = 0;
    }
  }
  // block_type_ and block_size_ still describe the previous block here, so this must come before
  // they are overwritten.
  if (block_type_ == kUncompressed) {
    // The padding byte of an odd-sized block, then a fresh word stream.
    uint32_t pos = reader_.position();
    if ((block_size_ & 1) && pos < reader_.size()) ++pos;
    reader_.Restart(pos);
  }
  block_type_ = int(reader_.Read(3));
  uint32_t size = reader_.Read(8) << 16;
  size |= reader_.Read(8) << 8;
  size |= reader_.Read(8);
  block_size_ = size;
  block_remaining_ = size;
  switch (block_type_) {
    case kAligned:
      for (int i = 0; i < kNumAlignedSymbols; ++i) aligned_lengths_[i] = uint8_t(reader_.Read(3));
      if (!aligned_table_.Build(aligned_lengths_, kNumAlignedSymbols)) return false;
      [[fallthrough]];
    case kVerbatim:
      if (!ReadTrees()) return false;
      break;
    case kUncompressed: {
      uint32_t pos = reader_.AlignedBytePosition();
      // Three 4-byte repeated offsets precede the raw bytes. The 64-bit sum cannot wrap around.
      if (reader_.Exhausted() || uint64_t(pos) + 12 > reader_.size()) return false;
      const uint8_t* p = reader_.data() + pos;
      auto le32 = [](const uint8_t* b) {
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
      };
      r0_ = le32(p);
      r1_ = le32(p + 4);
      r2_ = le32(p + 8);
      reader_.Restart(pos + 12);
      break;
    }
    default:
      return false;
  }
  // Catches a header that ran past the input; header_due_ is cleared only once the whole header is
  // sound.
  if (reader_.Exhausted()) return false;
  header_due_ = false;
  return true;
}

bool LzxState::ReadTrees() {
  const int main_count = kNumChars + 8 * slots_;
  // Literals and match symbols each have their own pretree but form one code: a 2^16 window has 32
  // slots, so 256 + 256 symbols. Lengths beyond main_count stay zero.
  if (!ReadLengths(main_lengths_, 0, kNumChars) ||
      !ReadLengths(main_lengths_, kNumChars, main_count) ||
      !main_table_.Build(main_lengths_, main_count)) {
    return false;
  }
  return ReadLengths(length_lengths_, 0, kNumLengthSymbols) &&
         length_table_.Build(length_lengths_, kNumLengthSymbols);
}

// Reads lengths[first .. last) as deltas against their previous values,
// through a pretree of its own.
bool LzxState::ReadLengths(uint8_t* lengths, int first, int last) {
  uint8_t pretree[kNumPretreeSymbols];
  for (uint8_t& len : pretree) len = uint8_t(reader_.Read(4));
  if (!pretree_table_.Build(pretree, kNumPretreeSymbols)) return false;
  int x = first;
  while (x < last) {
    if (reader_.Exhausted()) return false;
    reader_.Fill();
    int code = reader_.Decode(pretree_table_);
    if (code < 0) return false;
    if (code <= 16) {
      // Arithmetic modulo 17 keeps lengths in 0 to 16: an old length of 5 with code 7 gives 15,
      // and code 0 keeps it.
      lengths[x] = uint8_t((lengths[x] + 17 - code) % 17);
      ++x;
      continue;
    }
    int run;
    uint8_t value = 0;
    if (code == 17) {
      run = 4 + int(reader_.Take(4));
    } else if (code == 18) {
      run = 20 + int(reader_.Take(5));
    } else {
      // Code 19 repeats one length 4 or 5 times. Its delta applies to the old length at x alone,
      // and the result fills the whole run.
      run = 4 + int(reader_.Take(1));
      reader_.Fill();
      int delta = reader_.Decode(pretree_table_);
      if (delta < 0 || delta > 16) return false;
      value = uint8_t((lengths[x] + 17 - delta) % 17);
    }
    // A run that passes the end is cut off there, so memset stays inside the range.
    int end = std::min(last, x + run);
    std::memset(lengths + x, value, size_t(end - x));
    x = end;
  }
  return !reader_.Exhausted();
}

bool LzxState::DecodeCompressed(uint32_t run) {
  const bool aligned = block_type_ == kAligned;
  uint8_t* const window = window_;
  const uint32_t mask = window_mask_;
  uint32_t pos = window_pos_;
  uint32_t done = 0;
  bool ok = true;
  while (done < run) {
    if (reader_.NearEnd() && reader_.Exhausted()) {
      ok = false;
      break;
    }
    // This one refill serves both the main code and a length code, up to 16 bits each.
    reader_.Fill();
    int symbol = reader_.Decode(main_table_);
    if (symbol < kNumChars) {
      if (symbol < 0) {
        ok = false;
        break;
      }
      window[pos] = uint8_t(symbol);
      pos = (pos + 1) & mask;
      ++done;
      continue;
    }
    // The low 3 bits are the length header, the rest the slot. Symbol 295 gives 39: slot 4, header
    // 7; a length symbol of 10 then makes the length 7 + 10 + 2 = 19.
    symbol -= kNumChars;
    uint32_t length = uint32_t(symbol & 7);
    if (length == kNumPrimaryLengths) {
      int extra = reader_.Decode(length_table_);
      if (extra < 0) {
        ok = false;
        break;
      }
      length += uint32_t(extra);
    }
    length += kMinMatch;
    const int slot = symbol >> 3;
    uint32_t offset;
    if (slot > 2) {
      const int footer = FooterBits(slot);
      reader_.Fill();
      // The aligned tree supplies the low 3 footer bits. Slot 10 has base 30 and 4 footer bits: a
      // high bit of 1 and low symbol 5 give 30 + 8 + 5 = 43.
      if (aligned && footer >= 3) {
        uint32_t high = reader_.Take(footer - 3) << 3;
        reader_.Fill();
        int low = reader_.Decode(aligned_table_);
        if (low < 0) {
          ok = false;
          break;
        }
        offset = kPositionBase[slot] + high + uint32_t(low);
      } else {
        offset = kPositionBase[slot] + reader_.Take(footer);
      }
      r2_ = r1_;
      r1_ = r0_;
      r0_ = offset;
    } else if (slot == 0) {
      offset = r0_;
    } else if (slot == 1) {
      std::swap(r0_, r1_);
      offset = r0_;
    } else {
      // A swap, not a move to the front: 10, 20, 30 becomes 30, 20, 10, with R1 untouched.
      std::swap(r0_, r2_);
      offset = r0_;
    }
    // A match ends within its block (and so within the request): the next
    // block's header follows the last symbol of this one.
    if (length > run - done) {
      ok = false;
      break;
    }
    // CopyMatch works on the member, so the local position is stored before the call and reloaded
    // after it.
    window_pos_ = pos;
    CopyMatch(offset, length);
    pos = window_pos_;
    done += length;
  }
  window_pos_ = pos;
  return ok;
}

void LzxState::CopyMatch(uint32_t offset, uint32_t length) {
  uint8_t* const window = window_;
  uint32_t dst = window_pos_;
  // Masking brings any 32-bit offset into the window, including those taken unchecked from an
  // uncompressed block's header.
  uint32_t src = (dst - offset) & window_mask_;
  if (dst + length <= window_size_ && src + length <= window_size_) {
    uint32_t gap = src < dst ? dst - src : src - dst;
    if (gap >= length) {
      std::memcpy(window + dst, window + src, length);
    } else {
      // Overlapping ranges rule out memcpy. Going forward byte by byte repeats fresh output:
      // offset 1 and length 4 write the previous byte four times.
      for (uint32_t i = 0; i < length; ++i) window[dst + i] = window[src + i];
    }
  } else {
    for (uint32_t i = 0; i < length; ++i) {
      window[dst] = window[src];
      dst = (dst + 1) & window_mask_;
      src = (src + 1) & window_mask_;
    }
  }
  window_pos_ = (window_pos_ + length) & window_mask_;
}

bool LzxState::CopyUncompressed(uint32_t run) {
  uint32_t pos = reader_.position();
  if (uint64_t(pos) + run > reader_.size()) return false;
  const uint8_t* src = reader_.data() + pos;
  uint32_t left = run;
  while (left > 0) {
    // Each piece stops at the window's end, and the next one starts at index 0.
    uint32_t piece = std::min(left, window_size_ - window_pos_);
    std::memcpy(window_ + window_pos_, src, piece);
    window_pos_ = (window_pos_ + piece) & window_mask_;
    src += piece;
    left -= piece;
  }
  reader_.Restart(pos + run);
  return true;
}

void LzxState::CopyOut(uint8_t* output, uint32_t count) const {
  // With a 32768-byte window, position 100 and count 300, start is 32568: 200 bytes come from the
  // end, then 100 from the beginning.
  uint32_t start = (window_pos_ - count) & window_mask_;
  uint32_t first = std::min(count, window_size_ - start);
  std::memcpy(output, window_ + start, first);
  std::memcpy(output + first, window_, count - first);
}

// Turns the absolute call targets of E8 instructions back into relative
// ones. The last kE8TailBytes bytes of a frame are never translated.
void LzxState::TranslateE8(uint8_t* data, uint32_t count) {
  const int64_t frame_start = translation_position_;
  // Advanced before the early return, so that short frames also count towards later call
  // positions.
  translation_position_ += count;
  if (count <= uint32_t(kE8TailBytes)) return;
  const uint32_t limit = count - kE8TailBytes;
  const int64_t size = translation_size_;
  uint32_t i = 0;
  while (i < limit) {
    const void* hit = std::memchr(data + i, 0xE8, limit - i);
    if (hit == nullptr) break;
    i = uint32_t(static_cast<const uint8_t*>(hit) - data);
    uint8_t* operand = data + i + 1;
    int32_t value = int32_t(uint32_t(operand[0]) | uint32_t(operand[1]) << 8 |
                            uint32_t(operand[2]) << 16 | uint32_t(operand[3]) << 24);
    const int64_t position = frame_start + i;
    int64_t result;
    bool change = true;
    // With size 12000000 and position 32768, target 40000 becomes 7232, and -100 becomes 11999900.
    // Negating in 64 bits avoids overflow for the smallest int32_t.
    if (value >= 0 && value < size) {
      result = value - position;
    } else if (value < 0 && -int64_t(value) <= position) {
      result = value + size;
    } else {
      change = false;
      result = 0;
    }
    if (change) {
      uint32_t r = uint32_t(result);
      operand[0] = uint8_t(r);
      operand[1] = uint8_t(r >> 8);
      operand[2] = uint8_t(r >> 16);
      operand[3] = uint8_t(r >> 24);
    }
    // Steps over the opcode and its operand, changed or not, so an E8 byte inside an operand is
    // not taken for a call.
    i += 5;
  }
}

}  // namespace lzx
