// The LZX bit reader over one data block: 16-bit little-endian words, bits
// taken from the most significant end, held in a 64-bit buffer.
//
// Past the block's data the reader supplies zero bits; it counts as
// exhausted once the bits taken reach 16 beyond the data (the slack a reader
// that prefetches two words may use). Byte-wise access serves uncompressed
// blocks. Not thread-safe; owned by one decoder.
#pragma once

#include <cstdint>

#include "cabinet/lzx/lzx_huffman.h"

namespace lzx {

class BitReader {
 public:
  // Starts on `size` bytes at data with an empty buffer at byte 0.
  void Attach(const uint8_t* data, uint32_t size) {
    data_ = data;
    size_ = size;
    pos_ = 0;
    Restart(0);
  }

  // Empties the buffer and continues the bit stream at byte `pos`.
  void Restart(uint32_t pos) {
    pos_ = pos;
    origin_ = pos;
    buffer_ = 0;
    count_ = 0;
  }

  // Makes at least 32 bits available.
  void Fill() {
    if (count_ >= 32) return;
    if (pos_ + 4 <= size_) {
      uint64_t words = uint64_t(data_[pos_ + 1]) << 24 | uint64_t(data_[pos_]) << 16 |
                       uint64_t(data_[pos_ + 3]) << 8 | data_[pos_ + 2];
      buffer_ |= words << (32 - count_);
      count_ += 32;
      pos_ += 4;
      return;
    }
    while (count_ < 32) {
      uint64_t word = 0;
      if (pos_ < size_) word = data_[pos_];
      if (pos_ + 1 < size_) word |= uint64_t(data_[pos_ + 1]) << 8;
      buffer_ |= word << (48 - count_);
      count_ += 16;
      pos_ += 2;
    }
  }

  // The next n (1..32) bits without taking them; needs Fill first.
  uint32_t Peek(int n) const { return uint32_t(buffer_ >> (64 - n)); }
  void Skip(int n) {
    buffer_ <<= n;
    count_ -= n;
  }
  // Takes n (0..17) bits; needs Fill first.
  uint32_t Take(int n) {
    if (n == 0) return 0;
    uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // Fills and takes n (0..32) bits.
  uint32_t Read(int n) {
    if (n > 16) {
      uint32_t high = Read(n - 16);
      return high << 16 | Read(16);
    }
    Fill();
    return Take(n);
  }

  // Decodes one symbol; -1 for an entry of an empty tree. Needs Fill first.
  template <typename Table>
  int Decode(const Table& table) {
    uint32_t w = Peek(16);
    HuffmanEntry e = table.entries[w >> (16 - Table::kBits)];
    if (e.is_link) {
      int total = Table::kBits + e.length;
      e = table.entries[e.value + ((w >> (16 - total)) & ((1u << e.length) - 1))];
    }
    if (e.length == 0) return -1;
    Skip(e.length);
    return e.value;
  }

  // True once the bits taken reach 16 beyond the block's data.
  bool Exhausted() const {
    return uint64_t(pos_) * 8 - count_ >= uint64_t(size_) * 8 + 16;
  }
  // True when the reader has reached the end of the block's data: only then
  // may it be exhausted.
  bool NearEnd() const { return pos_ + 4 > size_; }

  // Drops the rest of the current 16-bit word (a whole word when the stream
  // is at a word boundary) and returns the byte position after it.
  uint32_t AlignedBytePosition() const {
    uint64_t taken = uint64_t(pos_ - origin_) * 8 - count_;
    return origin_ + uint32_t((taken / 16 + 1) * 2);
  }

  uint32_t position() const { return pos_; }
  uint32_t size() const { return size_; }
  const uint8_t* data() const { return data_; }

 private:
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t pos_ = 0;     // next byte to load
  uint32_t origin_ = 0;  // byte where the current word stream began
  uint64_t buffer_ = 0;  // unread bits, left-aligned
  int count_ = 0;
};

}  // namespace lzx
