/*
 * Builds a WAV file in memory: a 44-byte header with little-endian fields, then zero samples.
 */
#include "components/httpdownload/testing/sample_media.h"

namespace kv::testing {
namespace {

// `bytes` little-endian bytes of v.
std::string Word(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

}  // namespace

std::string SilentWav(uint32_t samples) {
  const uint32_t data = samples * 2;
  // 36 counts the header bytes after the RIFF size field; 1600 samples give 3200 data bytes, a
  // RIFF size of 3236 and 3244 bytes in all.
  return "RIFF" + Word(36 + data, 4) + "WAVEfmt " + Word(16, 4) + Word(1, 2) + Word(1, 2) + Word(8000, 4) +
         Word(16000, 4) + Word(2, 2) + Word(16, 2) + "data" + Word(data, 4) + std::string(data, '\0');
}

}  // namespace kv::testing
