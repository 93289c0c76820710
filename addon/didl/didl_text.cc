/*
 * Checks narrow text for well-formed UTF-8, repairs it through UTF-16 when the check fails, and
 * matches text with ASCII case folded. NarrowForm copies valid text directly; IsValidUtf8 steps
 * over ASCII bytes itself and leaves every multi-byte sequence to ValidSequenceLength.
 */
#include "addon/didl/didl_text.h"

#include <cstdint>
#include <cstring>

#include "platform/text/ascii.h"
#include "platform/text/utf.h"

namespace kv::didl {
namespace {

using kv::text::FoldAscii;

// Length of the well-formed sequence at text[i], or 0 when it is malformed.
size_t ValidSequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t extra;
  char32_t c;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, c = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, c = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, c = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Tested before any continuation byte is read: for E2 82 at the end of the text, 2 bytes remain
  // and extra is 2, so the result is 0.
  if (text.size() - i <= extra) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // min catches overlong forms: E0 80 AF decodes to 0x2F, which is below 0x800.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return extra + 1;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size()) {
      uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      // The mask tests the top bit of all eight bytes at once, so the byte order of the word does
      // not matter.
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t length = ValidSequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string NarrowForm(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  return kv::text::Utf16ToUtf8(kv::text::Utf8ToUtf16(text));
}

bool EqualsIgnoreAsciiCase(std::string_view a, const char* b) {
  for (size_t i = 0; i < a.size(); ++i) {
    // Testing b for its terminator first keeps the loop from reading past the end of a shorter b.
    if (b[i] == 0 || FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return b[a.size()] == 0;
}

bool ContainsIgnoreAsciiCase(std::string_view text, std::string_view lower_needle) {
  if (lower_needle.empty()) return true;
  if (text.size() < lower_needle.size()) return false;
  // Only text is folded here, so a capital letter in lower_needle can never match.
  for (size_t i = 0; i + lower_needle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < lower_needle.size() && FoldAscii(text[i + k]) == lower_needle[k]) ++k;
    if (k == lower_needle.size()) return true;
  }
  return false;
}

}  // namespace kv::didl
