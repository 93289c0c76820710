// Media bodies that tests serve from their loopback HTTP server.
#pragma once

#include <cstdint>
#include <string>

namespace kv::testing {

// A WAV file of silence: 16-bit linear PCM, mono, 8 kHz, `samples` long.
std::string SilentWav(uint32_t samples);

}  // namespace kv::testing
