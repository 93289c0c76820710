// The decoders built into the engine, by compression method.
//
// Thread-safe: the table is constant.
#pragma once

#include <cstdint>

#include "cabinet/decoder.h"

// Compression methods: the low 4 bits of a folder's type word.
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodMszip = 1;
constexpr uint16_t kMethodQuantum = 2;
constexpr uint16_t kMethodLzx = 3;
constexpr uint16_t kMethodNone = 15;  // no decoder loaded; a type that does nothing

// The decoder for MSZIP, Quantum or LZX; null when that decoder is not built
// in (the engine then fails the folder with DecompressFailed). The returned
// table is static.
const DecoderOps* FindDecoder(uint16_t method);
