// Conversion between the narrow text of this system (UTF-8) and UTF-16.
//
// Both directions replace invalid input (a malformed or overlong UTF-8
// sequence, an encoded surrogate, an unpaired UTF-16 surrogate) with U+FFFD
// and never read past the input they are given. Thread-safe: no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace kv::text {

// UTF-8 to UTF-16; each invalid sequence becomes one U+FFFD.
KV_PLATFORM_API std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
KV_PLATFORM_API std::string Utf16ToUtf8(std::u16string_view utf16);

// The same into a caller's buffer, for whole pages: out has room for at
// least Utf8Capacity(utf16.size()) bytes; returns the number of bytes
// written (no terminator). Runs of ASCII go eight units at a time.
constexpr size_t Utf8Capacity(size_t utf16_length) { return 3 * utf16_length; }
KV_PLATFORM_API size_t WriteUtf8(std::u16string_view utf16, char* out);

// Length of a zero-terminated UTF-16 text; 0 for null.
KV_PLATFORM_API size_t Utf16Length(const char16_t* text);

}  // namespace kv::text
