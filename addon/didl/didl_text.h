// Text helpers of the DIDL-Lite reader: the one conversion of a result page
// from UTF-16 to UTF-8, the repair of narrow texts taken from the parsed
// page, and matching that ignores the case of ASCII letters.
//
// Every function is pure and thread-safe. The conversions give exactly what
// kv::text::Utf16ToUtf8 and kv::text::Utf8ToUtf16 give; these are the fast
// forms for whole pages and for texts that are nearly always plain ASCII.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv::didl {

// Appends the UTF-8 form of utf16 to out; each unpaired surrogate becomes
// U+FFFD.
void AppendUtf8(std::u16string_view utf16, std::string& out);
// The same into a caller's buffer of at least Utf8Capacity(utf16.size())
// bytes; returns the number of bytes written.
size_t Utf8Capacity(size_t utf16_length);
size_t WriteUtf8(std::u16string_view utf16, char* out);

// True when text is well-formed UTF-8 (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The text as a UTF-8 -> UTF-16 -> UTF-8 round trip leaves it: unchanged when
// it is well-formed, otherwise with each invalid sequence replaced by U+FFFD.
// This is the narrow form of every value the reader hands out.
std::string NarrowForm(std::string_view text);

// True when a equals the zero-terminated b with ASCII letters folded.
bool EqualsIgnoreAsciiCase(std::string_view a, const char* b);

// True when lower_needle (lower case) occurs in text with ASCII letters of
// text folded to lower case.
bool ContainsIgnoreAsciiCase(std::string_view text, std::string_view lower_needle);

}  // namespace kv::didl
