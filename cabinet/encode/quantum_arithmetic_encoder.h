// The arithmetic coder of one Quantum data block, the mirror of the
// decoder's: 16-bit low and high registers, underflow bits held back until
// resolved, and raw extra bits placed where the decoder's bit reader will be
// when it takes them (16 bits ahead of the coded bits it has consumed).
// Not thread-safe; one coder per block.
#pragma once

#include <cstdint>
#include <vector>

#include "cabinet/encode/quantum_indexed_model.h"

class QuantumArithmeticEncoder {
 public:
  // Codes `symbol` with `model` and updates the model as the decoder will.
  void Encode(QuantumIndexedModel* model, int symbol);
  // Adds `bits` raw bits of value, most significant first.
  void Raw(uint32_t value, int bits);
  // Ends the block: the bytes of the coded bits and raw bits interleaved.
  std::vector<uint8_t> Finish();

 private:
  // Bits packed most significant first.
  class BitSink {
   public:
    // Appends the low `count` (0..32) bits of value.
    void Put(uint32_t value, int count) {
      accumulator_ = accumulator_ << count | (value & ((uint64_t(1) << count) - 1));
      pending_ += count;
      size_ += uint64_t(count);
      while (pending_ >= 8) {
        pending_ -= 8;
        bytes_.push_back(uint8_t(accumulator_ >> pending_));
      }
    }
    // Appends `count` copies of `bit`.
    void PutRun(bool bit, uint64_t count);
    // Pads the last byte with zero bits and returns the bytes.
    std::vector<uint8_t> Take();
    uint64_t size() const { return size_; }

   private:
    std::vector<uint8_t> bytes_;
    uint64_t accumulator_ = 0;
    int pending_ = 0;  // bits in accumulator_ not yet in bytes_
    uint64_t size_ = 0;
  };
  struct RawBits {
    uint64_t at;  // index of the coded bit before which they go
    uint32_t value;
    int bits;
  };

  uint32_t low_ = 0;
  uint32_t high_ = 0xFFFF;
  uint64_t underflow_ = 0;  // bits held back, the opposite of the next one out
  uint64_t shifts_ = 0;
  BitSink coded_;
  std::vector<RawBits> raws_;
};
