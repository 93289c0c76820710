// Loading, resetting and running the decoder that a folder's compression type
// names.
#include <cstring>

#include "cabinet/decoder_table.h"
#include "cabinet/engine_internal.h"

namespace cab {
namespace {

constexpr uint16_t kTypeMask = 0x1F0F;  // method and window bits; the rest is ignored

// A stored folder has both pointers on one block, so the output buffer is freed separately only
// when it differs from the input. Clearing the pointers and sizes makes a second call do nothing.
void FreeBuffers(CabContext* c) {
  if (c->input != nullptr) Free(c, c->input);
  if (c->output_buffer != nullptr && c->output_buffer != c->input) Free(c, c->output_buffer);
  c->input = c->output_buffer = nullptr;
  c->input_size = c->output_size = 0;
}

bool AllocateBuffers(CabContext* c, uint32_t input_size, uint32_t output_size) {
  c->input = static_cast<uint8_t*>(Alloc(c, input_size));
  c->output_buffer = static_cast<uint8_t*>(Alloc(c, output_size));
  // Either request may have failed alone; FreeBuffers skips the null pointer and releases the
  // other.
  if (c->input == nullptr || c->output_buffer == nullptr) {
    FreeBuffers(c);
    return Fail(c, CabError::OutOfMemory);
  }
  c->input_size = input_size;
  c->output_size = output_size;
  return true;
}

// Stored blocks are read straight into the buffer that files are written
// from: one buffer serves as input and output.
bool AllocateStoredBuffer(CabContext* c) {
  c->input = c->output_buffer = static_cast<uint8_t*>(Alloc(c, kBlockSize));
  if (c->input == nullptr) return Fail(c, CabError::OutOfMemory);
  c->input_size = c->output_size = kBlockSize;
  return true;
}

// Calls create twice: a null handle first yields only the buffer sizes, then, once both buffers
// exist, the second call makes the decoder. The context receives the decoder and its table only
// after everything has succeeded.
bool LoadCoded(CabContext* c, uint16_t type) {
  const DecoderOps* ops = FindDecoder(type & 0x000F);
  if (ops == nullptr) return Fail(c, CabError::DecompressFailed);
  DecoderConfig config{};
  config.windowExponent = (type >> 8) & 0x1F;
  // For type 0x1503 the exponent is 0x15 = 21 and the window 2097152 bytes.
  config.windowSize = config.windowExponent < 32 ? uint32_t(1) << config.windowExponent : 0;
  uint32_t max_output = kBlockSize;
  uint32_t min_input = 0;
  if (ops->create(&max_output, &config, &c->io, &min_input, nullptr) !=
      DecoderResult::Ok) {
    return Fail(c, CabError::DecompressFailed);
  }
  if (!AllocateBuffers(c, min_input, max_output)) return false;
  void* handle = nullptr;
  DecoderResult r = ops->create(&max_output, &config, &c->io, &min_input, &handle);
  if (r != DecoderResult::Ok) {
    FreeBuffers(c);
    return Fail(c, r == DecoderResult::OutOfMemory ? CabError::OutOfMemory
                                                   : CabError::DecompressFailed);
  }
  c->decoder_ops = ops;
  c->decoder = handle;
  return true;
}

}  // namespace

bool UnloadDecoder(CabContext* c) {
  bool ok = true;
  // The handle is dropped even when destroy fails, so it is never passed to the decoder again, and
  // the buffers are released either way.
  if (c->decoder != nullptr) ok = c->decoder_ops->destroy(c->decoder) == DecoderResult::Ok;
  c->decoder = nullptr;
  c->decoder_ops = nullptr;
  FreeBuffers(c);
  c->compression = kMethodNone;
  return ok;
}

// Keeps the loaded decoder when the masked type is unchanged, history included; forgetting that
// history is left to ResetDecoder. Another type unloads the old decoder and its buffers before
// anything new is allocated.
bool LoadDecoder(CabContext* c, uint16_t type) {
  type &= kTypeMask;
  if (type == c->compression) return true;
  if (!UnloadDecoder(c)) return Fail(c, CabError::DecompressFailed);
  bool ok;
  switch (type & 0x000F) {
    case kMethodStored:
      ok = AllocateStoredBuffer(c);
      break;
    case kMethodMszip:
    case kMethodQuantum:
    case kMethodLzx:
      ok = LoadCoded(c, type);
      break;
    case kMethodNone:
      ok = true;
      break;
    default:
      ok = Fail(c, CabError::BadCompressionType);
      break;
  }
  // A failed load is recorded as kMethodNone, so a retry with the same type loads again instead of
  // taking the early return above.
  c->compression = ok ? type : kMethodNone;
  return ok;
}

// Stored folders and kMethodNone have no decoder and so no history to forget: they succeed at
// once.
bool ResetDecoder(CabContext* c) {
  if (c->decoder == nullptr || c->decoder_ops->reset(c->decoder) == DecoderResult::Ok) return true;
  return Fail(c, CabError::DecompressFailed);
}

bool DecompressBlock(CabContext* c) {
  uint32_t produced = 0;
  switch (c->compression & 0x000F) {
    case kMethodStored:
      produced = c->block.cbData;  // already in the output buffer
      break;
    case kMethodNone:
      break;
    default: {
      // MSZIP is offered the whole buffer and reports what it produced, while Quantum and LZX must
      // be told the exact size wanted.
      produced = (c->compression & 0x000F) == kMethodMszip ? c->output_size : c->block.cbUncomp;
      if (c->decoder_ops->decompress(c->decoder, c->input, c->block.cbData, c->output_buffer,
                                     &produced) != DecoderResult::Ok) {
        return Fail(c, CabError::DecompressFailed);
      }
      break;
    }
  }
  // This is the only size check for stored blocks, where cbData must equal cbUncomp; with
  // kMethodNone only an empty block passes.
  return produced == c->block.cbUncomp || Fail(c, CabError::DecompressFailed);
}

}  // namespace cab
