// Repair of XML text that a server sends, before any parser sees it: one bad
// byte costs one character, not the document.
//
// Every invalid UTF-8 sequence (a stray byte, an overlong form, an encoded
// surrogate, a value above U+10FFFF) becomes one U+FFFD, as the platform's
// conversion makes it; so does every character that XML 1.0 forbids (NUL and
// the other C0 controls but tab, line feed and carriage return; U+FFFE and
// U+FFFF), and every numeric character reference (&#1; &#xD800;) to such a
// code point, to a surrogate or to a value beyond U+10FFFF. Everything else
// is kept byte for byte. Thread-safe: no state.
#pragma once

#include <string>
#include <string_view>

namespace kv::controlpoint {

std::string RepairXmlText(std::string_view text);

}  // namespace kv::controlpoint
