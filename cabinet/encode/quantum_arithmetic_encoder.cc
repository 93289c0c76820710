#include "cabinet/encode/quantum_arithmetic_encoder.h"

#include <algorithm>
#include <bit>

void QuantumArithmeticEncoder::BitSink::PutRun(bool bit, uint64_t count) {
  while (count > 0) {
    const int n = int(std::min<uint64_t>(count, 32));
    Put(bit ? 0xFFFFFFFFu : 0, n);
    count -= uint64_t(n);
  }
}

std::vector<uint8_t> QuantumArithmeticEncoder::BitSink::Take() {
  if (pending_ != 0) bytes_.push_back(uint8_t(accumulator_ << (8 - pending_)));
  pending_ = 0;
  return std::move(bytes_);
}

void QuantumArithmeticEncoder::Encode(QuantumIndexedModel* indexed, int symbol) {
  const int entry = indexed->EntryOf(symbol);
  const quantum::Model& model = indexed->model();
  const uint32_t range = ((high_ - low_) & 0xFFFF) + 1;
  const uint32_t total = model.total();
  const uint32_t old_low = low_;
  high_ = (old_low + quantum::DivideByTotal(model.cumulative(entry) * range, total) - 1) & 0xFFFF;
  low_ = (old_low + quantum::DivideByTotal(model.cumulative(entry + 1) * range, total)) & 0xFFFF;
  // The leading bits low and high agree on are settled: the first of them
  // resolves the bits held back, which are its opposite. Then, while low is
  // 01... and high 10..., the second bits go and are held back. Both steps
  // run without branches when nothing is held back, as mostly.
  const int n = std::countl_one(uint16_t(~(low_ ^ high_)));
  const uint32_t bits = high_ >> (16 - n);
  if (underflow_ != 0 && n > 0) {
    const bool first = (bits >> (n - 1)) & 1;
    coded_.Put(first, 1);
    coded_.PutRun(!first, underflow_);
    underflow_ = 0;
    coded_.Put(bits, n - 1);
  } else {
    coded_.Put(bits, n);
  }
  low_ = (low_ << n) & 0xFFFF;
  high_ = (high_ << n | ((uint32_t(1) << n) - 1)) & 0xFFFF;
  const int k = std::countl_one(uint32_t(low_ & ~high_) << 17);
  underflow_ += uint64_t(k);
  // Bit 15 is already 0 in low and 1 in high.
  low_ = (low_ << k) & 0x7FFF;
  high_ = (high_ << k | 0x8000 | ((uint32_t(1) << k) - 1)) & 0xFFFF;
  shifts_ += uint64_t(n + k);
  indexed->Update(entry);
}

void QuantumArithmeticEncoder::Raw(uint32_t value, int bits) {
  if (bits > 0) raws_.push_back({16 + shifts_, value, bits});
}

std::vector<uint8_t> QuantumArithmeticEncoder::Finish() {
  // Two bits settle a value inside the final interval; 14 zero bits more
  // fill the decoder's 16-bit code register without reading past the block.
  const bool last = low_ >= 0x4000;
  coded_.Put(last, 1);
  coded_.PutRun(!last, underflow_ + 1);
  coded_.PutRun(false, 14);
  const uint64_t coded_bits = coded_.size();
  std::vector<uint8_t> coded = coded_.Take();
  coded.resize(coded.size() + 8, 0);  // for the 8-byte reads below

  BitSink out;
  // Copies coded bits [from, to) into out.
  auto copy = [&](uint64_t from, uint64_t to) {
    while (from < to) {
      const int n = int(std::min<uint64_t>(to - from, 32));
      uint64_t word = 0;
      for (int i = 0; i < 8; ++i) word = word << 8 | coded[(from >> 3) + uint64_t(i)];
      out.Put(uint32_t((word << (from & 7)) >> (64 - n)), n);
      from += uint64_t(n);
    }
  };
  uint64_t next = 0;
  for (const RawBits& raw : raws_) {
    copy(next, raw.at);
    next = std::max(next, raw.at);
    out.Put(raw.value, raw.bits);
  }
  copy(next, coded_bits);
  return out.Take();
}
