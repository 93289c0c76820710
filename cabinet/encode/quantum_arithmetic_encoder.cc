#include "cabinet/encode/quantum_arithmetic_encoder.h"

void QuantumArithmeticEncoder::Emit(bool bit) {
  coded_.push_back(bit);
  for (; pending_ > 0; --pending_) coded_.push_back(!bit);
}

void QuantumArithmeticEncoder::Encode(quantum::Model* model, int symbol) {
  const int entry = model->EntryOf(symbol);
  const uint32_t range = ((high_ - low_) & 0xFFFF) + 1;
  const uint32_t total = model->total();
  const uint32_t old_low = low_;
  high_ = (old_low + model->cumulative(entry) * range / total - 1) & 0xFFFF;
  low_ = (old_low + model->cumulative(entry + 1) * range / total) & 0xFFFF;
  for (;;) {
    if (((low_ ^ high_) & 0x8000) == 0) {
      Emit((high_ & 0x8000) != 0);
    } else if ((low_ & 0x4000) != 0 && (high_ & 0x4000) == 0) {
      ++pending_;
      low_ &= 0x3FFF;
      high_ |= 0x4000;
    } else {
      break;
    }
    low_ = (low_ << 1) & 0xFFFF;
    high_ = ((high_ << 1) | 1) & 0xFFFF;
    ++shifts_;
  }
  model->Update(entry);
}

void QuantumArithmeticEncoder::Raw(uint32_t value, int bits) {
  if (bits > 0) raws_.push_back({16 + shifts_, value, bits});
}

std::vector<uint8_t> QuantumArithmeticEncoder::Finish() {
  // Two bits settle a value inside the final interval; 14 zero bits more
  // fill the decoder's 16-bit code register without reading past the block.
  ++pending_;
  Emit(low_ >= 0x4000);
  for (int i = 0; i < 14; ++i) coded_.push_back(false);

  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int count = 0;
  auto put = [&](bool bit) {
    acc = acc << 1 | (bit ? 1 : 0);
    if (++count == 8) {
      out.push_back(uint8_t(acc));
      acc = 0;
      count = 0;
    }
  };
  uint64_t next = 0;
  for (const RawBits& raw : raws_) {
    for (; next < raw.at; ++next) put(coded_[next]);
    for (int b = raw.bits - 1; b >= 0; --b) put(((raw.value >> b) & 1) != 0);
  }
  for (; next < coded_.size(); ++next) put(coded_[next]);
  if (count != 0) out.push_back(uint8_t(acc << (8 - count)));
  return out;
}
