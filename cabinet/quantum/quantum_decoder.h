// The Quantum decoder: adaptive arithmetic-coded literals and matches over a
// window of 2^10 to 2^21 bytes.
//
// The engine calls decompress once per data block with the block's
// uncompressed size as the output wanted; the window and the models run on
// across the blocks of a folder until reset, while the arithmetic decoder
// starts afresh at every block. create refuses window exponents outside 10
// to 21 with BadConfiguration. All decoding state lives in the handle, so
// distinct handles may decode at the same time on distinct threads; one
// handle serves one thread at a time. The window is always held in memory.
#pragma once

#include "cabinet/decoder.h"

// The Quantum operations; the handle marker is "QDIC".
extern const DecoderOps kQuantumDecoder;
