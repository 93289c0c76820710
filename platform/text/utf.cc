#include "platform/text/utf.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kv::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// Decodes one code point starting at in[i]; advances i past what was used.
// A malformed sequence yields U+FFFD for its longest valid beginning (the
// lead byte and the continuation bytes that fit), as Unicode recommends: the
// ranges of the second byte rule out overlong forms, surrogates and values
// beyond U+10FFFF.
char32_t DecodeUtf8(std::string_view in, size_t& i) {
  const unsigned char lead = static_cast<unsigned char>(in[i++]);
  if (lead < 0x80) return lead;
  int extra;
  char32_t c;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= in.size()) return kReplacement;
    const unsigned char next = static_cast<unsigned char>(in[i]);
    if (next < low || next > high) return kReplacement;
    c = (c << 6) | (next & 0x3F);
    ++i;
    low = 0x80, high = 0xBF;
  }
  return c;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) AppendUtf16(out, DecodeUtf8(utf8, i));
  return out;
}

size_t WriteUtf8(std::u16string_view utf16, char* out) {
  char* p = out;
  const size_t n = utf16.size();
  size_t i = 0;
  while (i < n) {
#ifdef __SSE2__
    // Eight ASCII units at a time: the common case of a result page.
    if (i + 8 <= n) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf16.data() + i));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                            _mm_setzero_si128())) == 0xFFFF) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(units, units));
        p += 8;
        i += 8;
        continue;
      }
    }
#endif
    char32_t c = utf16[i++];
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i < n && utf16[i] >= 0xDC00 && utf16[i] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return static_cast<size_t>(p - out);
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out(Utf8Capacity(utf16.size()), '\0');
  out.resize(WriteUtf8(utf16, out.data()));
  return out;
}

size_t Utf16Length(const char16_t* text) {
  if (text == nullptr) return 0;
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace kv::text
