// The interface every folder decoder (MSZIP, Quantum, LZX) implements.
//
// A decoder turns one CFDATA block's bytes into at most 32768 bytes of
// output. Its handle is a block of the decoder's own, allocated through the
// caller's CabIo, whose first 32-bit word is the decoder's marker
// (four bytes in memory order, see DecoderMarker); every operation checks it
// and answers BadHandle when it does not match. The engine calls a decoder
// from one thread at a time; a decoder needs no locking of its own unless it
// keeps program-wide state.
#pragma once

#include <cstdint>

#include "cabinet/cabinet.h"

// Result codes of every decoder operation.
enum class DecoderResult : int {
  Ok = 0,
  OutOfMemory = 1,
  BadHandle = 2,         // wrong marker
  BufferOverflow = 3,    // requested output larger than the maximum, or input too large
  DataError = 4,
  BadConfiguration = 5,
};

// The marker word whose bytes in memory are a, b, c, d ("MDIC" for MSZIP,
// "QDIC" for Quantum, "LDIC" for LZX).
constexpr uint32_t DecoderMarker(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

// The largest output of one block, for every method.
constexpr uint32_t kDecoderMaxBlock = 32768;

// Method configuration from the folder's compression type word.
struct DecoderConfig {
  uint32_t windowExponent;  // bits 8 to 12 of the type word (Quantum, LZX)
  uint32_t windowSize;      // 1 << windowExponent (LZX)
};

// One decoder's operations.
struct DecoderOps {
  // In/out *maxOutput (0 or more than 32768 means 32768 for MSZIP and
  // Quantum); out *minInput, the input buffer size the engine must provide.
  // With handle null only the sizes are computed. Otherwise *handle receives
  // a new decoder, owned by the caller until destroy, whose memory comes from
  // io's alloc and free (the table is copied). Any failure frees what was
  // allocated.
  DecoderResult (*create)(uint32_t* maxOutput, const DecoderConfig* config, const CabIo* io,
                          uint32_t* minInput, void** handle);
  // Decodes inputCount bytes into output. *outputCount is in/out: the output
  // wanted (MSZIP: the buffer size; Quantum, LZX: cbUncomp), then the output
  // produced. The output buffer keeps its contents between calls (history).
  DecoderResult (*decompress)(void* handle, const uint8_t* input, uint32_t inputCount,
                              uint8_t* output, uint32_t* outputCount);
  // Forgets the history, as at the start of a folder.
  DecoderResult (*reset)(void* handle);
  // Clears the marker and frees the handle.
  DecoderResult (*destroy)(void* handle);
};
