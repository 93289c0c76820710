/*
 * Wraps the LZX decoding state in an opaque handle and exposes it as a table of four operations.
 * Create allocates the handle and its window through the caller's CabIo, and the other three
 * accept the handle only while its marker matches. Decompress checks the requested size and passes
 * the work to the state, which carries over between calls until Reset.
 */
#include "cabinet/lzx/lzx_decoder.h"

#include <new>

#include "cabinet/lzx/lzx_format.h"
#include "cabinet/lzx/lzx_state.h"

namespace {

constexpr uint32_t kMarker = DecoderMarker('L', 'D', 'I', 'C');
constexpr uint32_t kInputSlack = 6144;

struct LzxHandle {
  uint32_t marker;
  CabIo io;
  uint32_t max_output;
  uint32_t window_size;
  uint8_t* window;
  lzx::LzxState state;
};

LzxHandle* Checked(void* handle) {
  auto* h = static_cast<LzxHandle*>(handle);
  return h != nullptr && h->marker == kMarker ? h : nullptr;
}

DecoderResult Create(uint32_t* max_output, const DecoderConfig* config, const CabIo* io,
                     uint32_t* min_input, void** handle) {
  if (max_output == nullptr || config == nullptr || min_input == nullptr) {
    return DecoderResult::BadConfiguration;
  }
  const uint32_t window_size = config->windowSize;
  if (window_size < (uint32_t(1) << lzx::kMinWindowExponent) ||
      window_size > (uint32_t(1) << lzx::kMaxWindowExponent)) {
    return DecoderResult::BadConfiguration;
  }
  *min_input = *max_output + kInputSlack;
  // A null handle makes this a size query: a max_output of 32768 has already set min_input to
  // 38912, and io is never touched.
  if (handle == nullptr) return DecoderResult::Ok;
  *handle = nullptr;
  // A power of two shares no bit with its predecessor; 0x18000 & 0x17FFF leaves 0x10000, so that
  // size is refused.
  if ((window_size & (window_size - 1)) != 0) return DecoderResult::OutOfMemory;
  void* memory = io->alloc(io->user, sizeof(LzxHandle));
  if (memory == nullptr) return DecoderResult::OutOfMemory;
  auto* h = new (memory) LzxHandle{};
  h->window = static_cast<uint8_t*>(io->alloc(io->user, window_size));
  if (h->window == nullptr) {
    h->~LzxHandle();
    io->free(io->user, memory);
    return DecoderResult::OutOfMemory;
  }
  h->io = *io;
  h->max_output = *max_output;
  h->window_size = window_size;
  h->state.Init(h->window, window_size);
  h->marker = kMarker;
  *handle = h;
  return DecoderResult::Ok;
}

DecoderResult Decompress(void* handle, const uint8_t* input, uint32_t input_count,
                         uint8_t* output, uint32_t* output_count) {
  LzxHandle* h = Checked(handle);
  if (h == nullptr) return DecoderResult::BadHandle;
  const uint32_t wanted = *output_count;
  if (wanted > h->max_output || wanted > h->window_size) {
    return DecoderResult::BufferOverflow;
  }
  DecoderResult result = h->state.Decompress(input, input_count, output, wanted);
  // Success leaves the count as requested; the early returns above leave it unchanged too.
  if (result != DecoderResult::Ok) *output_count = 0;
  return result;
}

DecoderResult Reset(void* handle) {
  LzxHandle* h = Checked(handle);
  if (h == nullptr) return DecoderResult::BadHandle;
  h->state.Reset();
  return DecoderResult::Ok;
}

DecoderResult Destroy(void* handle) {
  LzxHandle* h = Checked(handle);
  if (h == nullptr) return DecoderResult::BadHandle;
  // Copied out first because h->io lies inside the memory that the last free releases.
  const CabIo io = h->io;
  io.free(io.user, h->window);
  h->marker = 0;
  h->~LzxHandle();
  io.free(io.user, h);
  return DecoderResult::Ok;
}

}  // namespace

const DecoderOps kLzxDecoder = {Create, Decompress, Reset, Destroy};
