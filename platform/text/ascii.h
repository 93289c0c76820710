// Case rules for ASCII letters only, as names, types and codes of the
// formats this system reads compare: other bytes (UTF-8 sequences among
// them) stay as they are.
#pragma once

#include <string_view>

namespace kv::text {

constexpr char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace kv::text
