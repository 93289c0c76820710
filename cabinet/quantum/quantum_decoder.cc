#include "cabinet/quantum/quantum_decoder.h"

#include <cstring>
#include <new>

#include "cabinet/quantum/quantum_model.h"

namespace {

constexpr uint32_t kMarker = DecoderMarker('Q', 'D', 'I', 'C');
constexpr uint32_t kInputSlack = 10240;

// Bits of one data block, most significant first; zero bits past its end.
class BitReader {
 public:
  BitReader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  uint32_t Bits(int n) {
    if (n == 0) return 0;
    if (count_ < n) {
      if (pos_ + 4 <= size_) {
        const uint64_t word = uint64_t(data_[pos_]) << 24 | uint64_t(data_[pos_ + 1]) << 16 |
                              uint64_t(data_[pos_ + 2]) << 8 | data_[pos_ + 3];
        buffer_ |= word << (32 - count_);
        count_ += 32;
        pos_ += 4;
      } else {
        while (count_ < n) {
          const uint64_t byte = pos_ < size_ ? data_[pos_] : 0;
          ++pos_;
          buffer_ |= byte << (56 - count_);
          count_ += 8;
        }
      }
    }
    uint32_t v = uint32_t(buffer_ >> (64 - n));
    buffer_ <<= n;
    count_ -= n;
    return v;
  }
  // True once a bit beyond the block's data was taken.
  bool Exhausted() const { return uint64_t(pos_) * 8 - uint64_t(count_) > uint64_t(size_) * 8; }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t pos_ = 0;
  uint64_t buffer_ = 0;
  int count_ = 0;
};

// The 16-bit arithmetic decoder of one block.
class ArithmeticDecoder {
 public:
  explicit ArithmeticDecoder(BitReader* bits) : bits_(bits), code_(bits->Bits(16)) {}

  int Decode(quantum::Model* model) {
    const uint32_t range = ((high_ - low_) & 0xFFFF) + 1;
    const uint32_t total = model->total();
    const uint32_t value = ((code_ - low_ + 1) * total - 1) / range;
    const int entry = model->EntryFor(value);
    const int symbol = model->symbol(entry);
    const uint32_t old_low = low_;
    high_ = (old_low + model->cumulative(entry) * range / total - 1) & 0xFFFF;
    low_ = (old_low + model->cumulative(entry + 1) * range / total) & 0xFFFF;
    for (;;) {
      const uint32_t same = ~(low_ ^ high_) & 0xFFFF;
      if (same & 0x8000) {
        // Shift out all leading bits that low and high share at once.
        const int n = same == 0xFFFF ? 16 : __builtin_clz(~same & 0xFFFF) - 16;
        low_ = (low_ << n) & 0xFFFF;
        high_ = ((high_ << n) | ((1u << n) - 1)) & 0xFFFF;
        code_ = ((code_ << n) | bits_->Bits(n)) & 0xFFFF;
        continue;
      }
      if ((low_ & ~high_ & 0x4000) == 0) break;  // no underflow either
      code_ ^= 0x4000;
      low_ = (low_ << 1) & 0x7FFF;
      high_ = ((high_ << 1) | 0x8001) & 0xFFFF;
      code_ = ((code_ << 1) | bits_->Bits(1)) & 0xFFFF;
    }
    model->Update(entry);
    return symbol;
  }

 private:
  BitReader* bits_;
  uint32_t low_ = 0;
  uint32_t high_ = 0xFFFF;
  uint32_t code_;
};

struct QuantumHandle {
  uint32_t marker;
  CabIo io;
  uint32_t max_output;
  int window_exponent;
  uint8_t* window;
  uint32_t window_mask;
  uint32_t produced;           // bytes since the last reset
  quantum::Model selector;
  quantum::Model literal[4];
  quantum::Model position3;
  quantum::Model position4;
  quantum::Model position5;
  quantum::Model length;
};

void SetUp(QuantumHandle* h) {
  h->produced = 0;
  h->selector.Init(quantum::kSelectorSymbols);
  for (quantum::Model& m : h->literal) m.Init(quantum::kLiteralSymbols);
  h->position3.Init(quantum::PositionSlotCount(h->window_exponent, quantum::kLength3Limit));
  h->position4.Init(quantum::PositionSlotCount(h->window_exponent, quantum::kLength4Limit));
  h->position5.Init(quantum::PositionSlotCount(h->window_exponent, 0));
  h->length.Init(quantum::kLengthSymbols);
}

QuantumHandle* Checked(void* handle) {
  auto* h = static_cast<QuantumHandle*>(handle);
  return h != nullptr && h->marker == kMarker ? h : nullptr;
}

DecoderResult Create(uint32_t* max_output, const DecoderConfig* config, const CabIo* io,
                     uint32_t* min_input, void** handle) {
  if (max_output == nullptr || config == nullptr || min_input == nullptr ||
      config->windowExponent < uint32_t(quantum::kMinWindowExponent) ||
      config->windowExponent > uint32_t(quantum::kMaxWindowExponent)) {
    return DecoderResult::BadConfiguration;
  }
  if (*max_output == 0 || *max_output > kDecoderMaxBlock) *max_output = kDecoderMaxBlock;
  *min_input = *max_output + kInputSlack;
  if (handle == nullptr) return DecoderResult::Ok;
  *handle = nullptr;
  void* memory = io->alloc(io->user, sizeof(QuantumHandle));
  if (memory == nullptr) return DecoderResult::OutOfMemory;
  auto* h = new (memory) QuantumHandle{};
  h->marker = kMarker;
  h->io = *io;
  h->max_output = *max_output;
  h->window_exponent = int(config->windowExponent);
  const uint32_t window_size = uint32_t(1) << h->window_exponent;
  h->window = static_cast<uint8_t*>(io->alloc(io->user, window_size));
  if (h->window == nullptr) {
    h->marker = 0;
    io->free(io->user, memory);
    return DecoderResult::OutOfMemory;
  }
  for (uint32_t i = 0; i < window_size; ++i) h->window[i] = 0;
  h->window_mask = window_size - 1;
  SetUp(h);
  *handle = h;
  return DecoderResult::Ok;
}

DecoderResult Decompress(void* handle, const uint8_t* input, uint32_t input_count,
                         uint8_t* output, uint32_t* output_count) {
  QuantumHandle* h = Checked(handle);
  if (h == nullptr) return DecoderResult::BadHandle;
  const uint32_t wanted = *output_count;
  if (wanted > h->max_output) return DecoderResult::BufferOverflow;

  BitReader bits(input, input_count);
  ArithmeticDecoder coder(&bits);
  uint8_t* const window = h->window;
  const uint32_t mask = h->window_mask;
  uint32_t produced = h->produced;
  uint32_t out = 0;
  bool overlong = false;
  while (out < wanted && !bits.Exhausted()) {
    const int selector = coder.Decode(&h->selector);
    if (selector < 4) {
      const uint8_t byte = uint8_t(coder.Decode(&h->literal[selector]) + 64 * selector);
      window[produced & mask] = byte;
      output[out++] = byte;
      ++produced;
      continue;
    }
    uint32_t length;
    int slot;
    if (selector == 4) {
      length = 3;
      slot = coder.Decode(&h->position3);
    } else if (selector == 5) {
      length = 4;
      slot = coder.Decode(&h->position4);
    } else {
      const int length_slot = coder.Decode(&h->length);
      length = quantum::kLengthBase[length_slot] +
               bits.Bits(quantum::LengthExtraBits(length_slot)) + 5;
      slot = coder.Decode(&h->position5);
    }
    const uint32_t offset =
        quantum::kPositionBase[slot] + bits.Bits(quantum::PositionExtraBits(slot)) + 1;
    if (length > wanted - out) {
      overlong = true;
      break;
    }
    const uint32_t src = (produced - offset) & mask;
    const uint32_t dst = produced & mask;
    if (src + length <= mask && dst + length <= mask) {
      // Forward copy: an overlapping source repeats the bytes just written.
      for (uint32_t i = 0; i < length; ++i) window[dst + i] = window[src + i];
      std::memcpy(output + out, window + dst, length);
    } else {
      for (uint32_t i = 0; i < length; ++i) {
        const uint8_t byte = window[(src + i) & mask];
        window[(dst + i) & mask] = byte;
        output[out + i] = byte;
      }
    }
    out += length;
    produced += length;
  }
  h->produced = produced;
  if (overlong || bits.Exhausted() || out < wanted) return DecoderResult::DataError;
  return DecoderResult::Ok;
}

DecoderResult Reset(void* handle) {
  QuantumHandle* h = Checked(handle);
  if (h == nullptr) return DecoderResult::BadHandle;
  SetUp(h);
  return DecoderResult::Ok;
}

DecoderResult Destroy(void* handle) {
  QuantumHandle* h = Checked(handle);
  if (h == nullptr) return DecoderResult::BadHandle;
  const CabIo io = h->io;
  io.free(io.user, h->window);
  h->marker = 0;
  io.free(io.user, h);
  return DecoderResult::Ok;
}

}  // namespace

const DecoderOps kQuantumDecoder = {Create, Decompress, Reset, Destroy};
