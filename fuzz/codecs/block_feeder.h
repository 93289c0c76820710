// Feeds arbitrary bytes to a decoder as the engine would: one create with a
// window exponent from the first byte, then data blocks, each introduced by
// its compressed size (2 bytes) and the output wanted (2 bytes, at most
// 32768), in an input buffer of the size the decoder asked for. A block that
// fails resets the decoder, as the engine's next folder would.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cabinet/decoder.h"

void FeedBlocks(const DecoderOps& ops, int min_exponent, int max_exponent, const uint8_t* data,
                size_t size);
