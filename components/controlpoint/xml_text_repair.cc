/*
 * Repairs the text in two passes: a round trip through UTF-16 leaves valid UTF-8 with forbidden
 * characters replaced, then a scan for "&#" replaces the references that name forbidden code
 * points. The scan depends on the first pass, since it copies from the repaired string. Nothing is
 * kept between calls.
 */
#include "components/controlpoint/xml_text_repair.h"

#include <cstdint>

#include "platform/text/utf.h"

namespace kv::controlpoint {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

// Surrogate units pass here, since in pairs they encode valid characters above U+FFFF.
bool IsForbiddenUnit(char16_t c) {
  return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF;
}

bool IsForbiddenCodePoint(uint64_t c) {
  return (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE ||
         c == 0xFFFF || c > 0x10FFFF;
}

int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the numeric character reference at text[at] ("&#...;") when
// it names a code point XML forbids; 0 otherwise (not a reference, or a
// harmless one, which the parser reads as it is).
size_t ForbiddenReferenceLength(std::string_view text, size_t at) {
  size_t i = at + 2;
  int base = 10;
  if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) base = 16, ++i;
  const size_t digits_begin = i;
  uint64_t value = 0;
  for (int digit; i < text.size() && (digit = DigitValue(text[i], base)) >= 0; ++i) {
    // Adding digits stops once the value is past U+10FFFF, so a long run cannot overflow and the
    // value stays forbidden.
    if (value <= 0x10FFFF) value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  if (i == digits_begin || i >= text.size() || text[i] != ';') return 0;
  // For &#xD800; at 0, i ends on the semicolon at 7 and the length is 8.
  return IsForbiddenCodePoint(value) ? i + 1 - at : 0;
}

}  // namespace

std::string RepairXmlText(std::string_view text) {
  std::u16string wide = kv::text::Utf8ToUtf16(text);
  for (char16_t& c : wide) {
    if (IsForbiddenUnit(c)) c = kReplacement;
  }
  const std::string valid = kv::text::Utf16ToUtf8(wide);
  std::string out;
  out.reserve(valid.size());
  for (size_t at = 0; at < valid.size();) {
    const size_t next = valid.find("&#", at);
    if (next == std::string::npos) {
      out.append(valid, at, std::string::npos);
      break;
    }
    out.append(valid, at, next - at);
    if (const size_t length = ForbiddenReferenceLength(valid, next)) {
      out.append(kReplacementUtf8);
      at = next + length;
    } else {
      // Only the marker is copied, so in &#&#1; the second reference is still found.
      out.append("&#");
      at = next + 2;
    }
  }
  return out;
}

}  // namespace kv::controlpoint
