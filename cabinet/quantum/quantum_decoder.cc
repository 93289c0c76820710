#include "cabinet/quantum/quantum_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cabinet/quantum/quantum_model.h"

namespace {

constexpr uint32_t kMarker = DecoderMarker('Q', 'D', 'I', 'C');
constexpr uint32_t kInputSlack = 10240;

// The number of leading zero bits of a 16-bit value (16 for 0).
[[gnu::always_inline]] inline uint32_t Clz16(uint32_t x) { return uint32_t(__builtin_clz((x << 16) | 0x8000)); }

// The state of one block's decoding: its bits, most significant first (zero
// bits past its end), and the 16-bit arithmetic decoder over them. The
// decoding loop copies it into locals, so that the compiler keeps it in
// registers, and calls the inline steps below on those locals.
struct BlockState {
  const uint8_t* data;
  uint32_t size;
  uint32_t pos = 0;     // next byte of data to load
  uint64_t buffer = 0;  // bits not yet taken, left-aligned
  uint32_t count = 0;   // how many
  uint32_t low = 0;
  uint32_t high = 0xFFFF;
  uint32_t code = 0;

  // Makes at least 32 bits available: enough for one symbol's renormalising
  // (at most 16) or the largest extra-bits field (19).
  [[gnu::always_inline]] void Refill() {
    if (count >= 32) return;
    if (pos + 4 <= size) {
      const uint64_t word = uint64_t(data[pos]) << 24 | uint64_t(data[pos + 1]) << 16 |
                            uint64_t(data[pos + 2]) << 8 | data[pos + 3];
      buffer |= word << (32 - count);
      count += 32;
      pos += 4;
      return;
    }
    while (count < 32) {
      const uint64_t byte = pos < size ? data[pos] : 0;
      ++pos;
      buffer |= byte << (56 - count);
      count += 8;
    }
  }
  // Takes n bits (0 to 19) after a Refill.
  [[gnu::always_inline]] uint32_t Take(uint32_t n) {
    const uint32_t v = uint32_t((buffer >> (63 - n)) >> 1);
    buffer <<= n;
    count -= n;
    return v;
  }
  uint32_t Bits(int n) {
    Refill();
    return Take(uint32_t(n));
  }
  // True once a bit beyond the block's data was taken.
  bool Exhausted() const { return uint64_t(pos) * 8 - uint64_t(count) > uint64_t(size) * 8; }

  [[gnu::always_inline]] int Decode(quantum::Model* model) {
    Refill();
    const uint32_t range = ((high - low) & 0xFFFF) + 1;
    const uint32_t total = model->total();
    const int entry = model->EntryForScaled((code - low + 1) * total - 1, range);
    const int symbol = model->symbol(entry);
    const uint32_t old_low = low;
    high = (old_low + quantum::DivideByTotal(model->cumulative(entry) * range, total) - 1) & 0xFFFF;
    low = (old_low + quantum::DivideByTotal(model->cumulative(entry + 1) * range, total)) & 0xFFFF;
    // Renormalise without a loop: first shift out every leading bit that
    // low and high share, then every underflow position (low 01..., high
    // 10...) at once; a second round never has anything to do.
    const uint32_t shared = Clz16(low ^ high);
    low = (low << shared) & 0xFFFF;
    high = ((high << shared) | ((1u << shared) - 1)) & 0xFFFF;
    code = ((code << shared) | Take(shared)) & 0xFFFF;
    const uint32_t underflow = Clz16(~((low & ~high & 0x7FFF) << 1) & 0xFFFF);
    const uint32_t top = underflow != 0 ? 0x8000 : 0;  // selected, not branched on
    low = (low << underflow) & (0xFFFF ^ top);
    high = ((high << underflow) | ((1u << underflow) - 1) | top) & 0xFFFF;
    code = (((code << underflow) | Take(underflow)) & 0xFFFF) ^ top;
    model->Update(entry);
    return symbol;
  }
};

struct QuantumHandle {
  uint32_t marker;
  CabIo io;
  uint32_t max_output;
  int window_exponent;
  uint8_t* window;
  uint32_t window_mask;
  // May wrap at 2^32 without harm to window positions, since the window size is a power of two.
  uint32_t produced;           // bytes since the last reset
  quantum::Model selector;
  quantum::Model literal[4];
  quantum::Model position3;
  quantum::Model position4;
  quantum::Model position5;
  quantum::Model length;
};

// Needs window_exponent to be set already, as it determines the position slot counts. The window
// bytes are left as they are.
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
  std::memset(h->window, 0, window_size);
  h->window_mask = window_size - 1;
  SetUp(h);
  *handle = h;
  return DecoderResult::Ok;
}

// Decodes up to `wanted` bytes of one block into the window. With kAlsoOutput
// every byte goes to output too (windows smaller than a block); otherwise the
// caller copies the block out of the window afterwards.
template <bool kAlsoOutput>
DecoderResult DecodeBlock(QuantumHandle* h, BlockState& block, uint8_t* output, uint32_t wanted) {
  BlockState s = block;  // in registers for the loop
  uint8_t* const window = h->window;
  const uint32_t mask = h->window_mask;
  uint32_t produced = h->produced;
  uint32_t out = 0;
  bool overlong = false;
  while (out < wanted && !s.Exhausted()) {
    const int selector = s.Decode(&h->selector);
    if (selector < 4) {
      const uint8_t byte = uint8_t(s.Decode(&h->literal[selector]) + 64 * selector);
      window[produced & mask] = byte;
      if constexpr (kAlsoOutput) output[out] = byte;
      ++out;
      ++produced;
      continue;
    }
    uint32_t length;
    int slot;
    if (selector == 4) {
      length = 3;
      slot = s.Decode(&h->position3);
    } else if (selector == 5) {
      length = 4;
      slot = s.Decode(&h->position4);
    } else {
      const int length_slot = s.Decode(&h->length);
      length = quantum::kLengthBase[length_slot] + s.Bits(quantum::LengthExtraBits(length_slot)) + 5;
      slot = s.Decode(&h->position5);
    }
    const uint32_t offset = quantum::kPositionBase[slot] + s.Bits(quantum::PositionExtraBits(slot)) + 1;
    if (length > wanted - out) {
      overlong = true;
      break;
    }
    const uint32_t src = (produced - offset) & mask;
    const uint32_t dst = produced & mask;
    if (src + length <= mask && dst + length <= mask) {
      // Forward copy: an overlapping source repeats the bytes just written.
      for (uint32_t i = 0; i < length; ++i) window[dst + i] = window[src + i];
      if constexpr (kAlsoOutput) std::memcpy(output + out, window + dst, length);
    } else {
      for (uint32_t i = 0; i < length; ++i) {
        const uint8_t byte = window[(src + i) & mask];
        window[(dst + i) & mask] = byte;
        if constexpr (kAlsoOutput) output[out + i] = byte;
      }
    }
    out += length;
    produced += length;
  }
  if constexpr (!kAlsoOutput) {
    // The block is the last `out` bytes of the window, possibly wrapping.
    const uint32_t first = (produced - out) & mask;
    const uint32_t head = std::min(out, mask + 1 - first);
    std::memcpy(output, window + first, head);
    std::memcpy(output + head, window, out - head);
  }
  block = s;
  h->produced = produced;
  if (overlong || s.Exhausted() || out < wanted) return DecoderResult::DataError;
  return DecoderResult::Ok;
}

DecoderResult Decompress(void* handle, const uint8_t* input, uint32_t input_count,
                         uint8_t* output, uint32_t* output_count) {
  QuantumHandle* h = Checked(handle);
  if (h == nullptr) return DecoderResult::BadHandle;
  const uint32_t wanted = *output_count;
  if (wanted > h->max_output) return DecoderResult::BufferOverflow;
  BlockState block{input, input_count};
  block.code = block.Bits(16);
  return wanted <= h->window_mask + 1 ? DecodeBlock<false>(h, block, output, wanted)
                                      : DecodeBlock<true>(h, block, output, wanted);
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
