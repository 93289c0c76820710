/*
 * Converts GUIDs to and from their 38-character braced text. Both directions treat the first three
 * fields as numbers with the high digit first, so the text does not depend on the machine's byte
 * order.
 */
#include "platform/com/guid.h"

#include <cstdio>

namespace kv::com {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string GuidToString(const GUID& g) {
  // 38 characters plus the terminating null.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text;
}

std::optional<GUID> GuidFromString(std::string_view text) {
  // Positions of the 16 bytes' high nibbles in "{01234567-9abc-...}".
  static constexpr int kBytePos[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
  // The length is tested first, which keeps every fixed index here and in the loop in range.
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-') {
    return std::nullopt;
  }
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) {
    const int hi = HexValue(text[kBytePos[i]]);
    const int lo = HexValue(text[kBytePos[i] + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  GUID g;
  // Text starting "{01234567-" gives the bytes 01 23 45 67 and so Data1 = 0x01234567.
  g.Data1 = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
  g.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  g.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  return g;
}

}  // namespace kv::com
