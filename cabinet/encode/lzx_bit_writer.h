// The LZX bit writer: bits most significant first, packed into 16-bit
// little-endian words appended to a byte vector.
#pragma once

#include <cstdint>
#include <vector>

class LzxBitWriter {
 public:
  // Appends to *out, which must outlive the writer or be replaced by Retarget.
  explicit LzxBitWriter(std::vector<uint8_t>* out) : out_(out) {}

  void Retarget(std::vector<uint8_t>* out) { out_ = out; }

  // Writes the low `bits` (0..32) bits of value.
  void Write(uint32_t value, int bits) {
    if (bits == 0) return;
    buffer_ = buffer_ << bits | (value & ((uint64_t(1) << bits) - 1));
    count_ += bits;
    while (count_ >= 16) {
      uint32_t word = uint32_t(buffer_ >> (count_ - 16)) & 0xFFFF;
      out_->push_back(uint8_t(word));
      out_->push_back(uint8_t(word >> 8));
      count_ -= 16;
    }
  }

  // Pads with zero bits to the next word boundary.
  void Align() {
    if (count_ != 0) Write(0, 16 - count_);
  }

  // Bits written into the current, unfinished word.
  int pending_bits() const { return count_; }

  // Appends raw bytes; the writer must be at a word boundary.
  void WriteBytes(const uint8_t* data, size_t size) { out_->insert(out_->end(), data, data + size); }

 private:
  std::vector<uint8_t>* out_;
  uint64_t buffer_ = 0;
  int count_ = 0;
};
