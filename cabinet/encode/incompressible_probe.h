// A cheap test for data that no LZ method will shrink (already-compressed
// media, encrypted or random bytes), so that the encoders can store it
// without searching for matches. Thread-safe: a pure function.
#pragma once

#include <cstdint>
#include <span>

// True when the order-0 entropy of `data` is so close to 8 bits per byte
// that coding it costs more than storing it. Short inputs (below 4096 bytes)
// are never judged incompressible: their byte counts say too little.
bool LooksIncompressible(std::span<const uint8_t> data);
