// Text helpers of the DIDL-Lite reader: the repair of narrow texts taken
// from the parsed page, and matching that ignores the case of ASCII letters.
//
// Every function is pure and thread-safe. The repair gives exactly what
// kv::text::Utf16ToUtf8 and kv::text::Utf8ToUtf16 give; it is the fast form
// for texts that are nearly always plain ASCII.
#pragma once

#include <string>
#include <string_view>

namespace kv::didl {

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
