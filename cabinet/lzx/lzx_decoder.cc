/*
 * Wraps an LzxState in the table of decoder operations that the engine calls. Create checks the
 * window size, takes a handle and a window from the caller's allocator and lets the state run on
 * that window. The other operations first look for the handle's marker and answer BadHandle
 * without it. Decompress bounds the request before passing it on, Reset prepares the state for
 * another folder, and Destroy gives both allocations back, after which the handle must not be
 * used.
 */
#include "cabinet/lzx/lzx_decoder.h"

#include <new>

#include "cabinet/lzx/lzx_format.h"
#include "cabinet/lzx/lzx_state.h"

namespace {

constexpr uint32_t kMarker = DecoderMarker('L', 'D', 'I', 'C');
constexpr uint32_t kInputSlack = 6144;

struct LzxHandle {
  // Stays the first field, so that the first four bytes of a handle identify it.
  uint32_t marker;
  CabAllocFn alloc;
  CabFreeFn free;
  DecoderFileCallbacks files;  // kept, not used
  uint32_t max_output;
  DecoderConfig config;        // kept, not used beyond the window size
  uint8_t* window;
  lzx::LzxState state;
};

LzxHandle* Checked(void* handle) {
  auto* h = static_cast<LzxHandle*>(handle);
  return h != nullptr && h->marker == kMarker ? h : nullptr;
}

DecoderResult Create(uint32_t* max_output, const DecoderConfig* config, CabAllocFn alloc,
                     CabFreeFn free, uint32_t* min_input, void** handle,
                     const DecoderFileCallbacks* files) {
  if (max_output == nullptr || config == nullptr || min_input == nullptr) {
    return DecoderResult::BadConfiguration;
  }
  const uint32_t window_size = config->windowSize;
  if (window_size < (uint32_t(1) << lzx::kMinWindowExponent) ||
      window_size > (uint32_t(1) << lzx::kMaxWindowExponent)) {
    return DecoderResult::BadConfiguration;
  }
  *min_input = *max_output + kInputSlack;
  // A null handle asks only for the input size, so nothing is allocated.
  if (handle == nullptr) return DecoderResult::Ok;
  *handle = nullptr;
  // The state wraps window positions with size - 1 as a mask, which needs a power of two. A size
  // of 0x18000 passes the range check and stops here.
  if ((window_size & (window_size - 1)) != 0) return DecoderResult::OutOfMemory;
  void* memory = alloc(sizeof(LzxHandle));
  if (memory == nullptr) return DecoderResult::OutOfMemory;
  auto* h = new (memory) LzxHandle{};
  h->window = static_cast<uint8_t*>(alloc(window_size));
  if (h->window == nullptr) {
    h->~LzxHandle();
    free(memory);
    return DecoderResult::OutOfMemory;
  }
  h->alloc = alloc;
  h->free = free;
  if (files != nullptr) h->files = *files;
  h->max_output = *max_output;
  h->config = *config;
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
  // Output is copied from the window once the whole request is decoded, so a request larger than
  // the window would overwrite its own beginning.
  if (wanted > h->max_output || wanted > h->config.windowSize) {
    return DecoderResult::BufferOverflow;
  }
  DecoderResult result = h->state.Decompress(input, input_count, output, wanted);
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
  // Copied out first, because the handle that holds the pointer is destroyed before its memory is
  // released.
  CabFreeFn free = h->free;
  free(h->window);
  h->marker = 0;
  h->~LzxHandle();
  free(h);
  return DecoderResult::Ok;
}

}  // namespace

const DecoderOps kLzxDecoder = {Create, Decompress, Reset, Destroy};
