// The arithmetic coder of one Quantum data block, the mirror of the
// decoder's: 16-bit low and high registers, underflow bits held back until
// resolved, and raw extra bits placed where the decoder's bit reader will be
// when it takes them (16 bits ahead of the coded bits it has consumed).
#pragma once

#include <cstdint>
#include <vector>

#include "cabinet/quantum/quantum_model.h"

class QuantumArithmeticEncoder {
 public:
  // Codes `symbol` with `model` and updates the model as the decoder will.
  void Encode(quantum::Model* model, int symbol);
  // Adds `bits` raw bits of value, most significant first.
  void Raw(uint32_t value, int bits);
  // Ends the block: the bytes of the coded bits and raw bits interleaved.
  std::vector<uint8_t> Finish();

 private:
  struct RawBits {
    uint64_t at;  // index of the coded bit before which they go
    uint32_t value;
    int bits;
  };
  void Emit(bool bit);

  uint32_t low_ = 0;
  uint32_t high_ = 0xFFFF;
  uint64_t pending_ = 0;
  uint64_t shifts_ = 0;
  std::vector<bool> coded_;
  std::vector<RawBits> raws_;
};
