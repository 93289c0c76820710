// Feeds arbitrary bytes to a decoder as the engine would: one create with a
// window exponent from the first byte, then data blocks, each introduced by
// its compressed size (2 bytes) and the output wanted (2 bytes, at most
// 32768), in an input buffer of the size the decoder asked for. A block that
// fails resets the decoder, as the engine's next folder would. Feeding ends
// once the blocks have asked for max_total_output bytes in all (the last
// block gets what is left), so that a slow decoder still runs many inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "cabinet/decoder.h"

inline constexpr size_t kNoOutputLimit = std::numeric_limits<size_t>::max();

void FeedBlocks(const DecoderOps& ops, int min_exponent, int max_exponent, size_t max_total_output,
                const uint8_t* data, size_t size);
