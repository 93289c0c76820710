// The data-block checksum of the cabinet format.
//
// Thread-safe: no state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cab {

// XORs `data` into `seed` as 32-bit little-endian words; a tail of 1 to 3
// bytes b0 b1 b2 is folded as b0<<16 ^ b1<<8 ^ b2 (2 bytes: b0<<8 ^ b1).
uint32_t Checksum(const uint8_t* data, size_t size, uint32_t seed);

}  // namespace cab
