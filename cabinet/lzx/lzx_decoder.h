// The LZX decoder: Huffman-coded literals and matches over a window of 2^15
// to 2^21 bytes, verbatim, aligned-offset and uncompressed blocks, three
// repeated offsets and the E8 call translation of each output frame.
//
// The engine calls decompress once per data block with the block's
// uncompressed size as the output wanted; window, trees, repeated offsets
// and block state run on across the calls of a folder until reset. Every
// stream fault answers DataError with an output count of 0. create refuses
// window sizes outside 2^15 to 2^21 with BadConfiguration (a size that is not
// a power of two with OutOfMemory). All state lives in the handle; a handle
// serves one thread at a time, distinct handles are independent.
#pragma once

#include "cabinet/decoder.h"

// The LZX operations; the handle marker is "LDIC".
extern const DecoderOps kLzxDecoder;
