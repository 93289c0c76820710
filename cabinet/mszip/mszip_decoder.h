// The MSZIP decoder: each data block is "CK" followed by a complete deflate
// stream whose back-references may reach into the previous block's output.
//
// The history is the engine's 32768-byte output buffer itself, which must
// keep the previous block's output between calls; a distance reaching before
// the history this handle has produced since create or reset is a data
// error. The fixed Huffman tables are built once per process, thread-safely,
// at the first create. A handle serves one thread at a time.
#pragma once

#include "cabinet/decoder.h"

// The MSZIP operations; the handle marker is "MDIC".
extern const DecoderOps kMszipDecoder;
