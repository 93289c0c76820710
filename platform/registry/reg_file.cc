#include "platform/registry/reg_file.h"

#include <cstdint>

#include "platform/text/ascii.h"
#include "platform/text/utf.h"

namespace kv::registry::internal {
namespace {

using kv::text::EqualsIgnoringAsciiCase;

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Reads a quoted string with \\ and \" escapes from the start of s (which
// begins with the opening quote). On success stores the text, moves s past
// the closing quote and returns true.
bool ReadQuoted(std::string_view& s, std::string& out) {
  if (s.empty() || s.front() != '"') return false;
  out.clear();
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return true;
    }
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out.push_back(s[++i]);
      continue;
    }
    out.push_back(c);
  }
  return false;  // no closing quote: a truncated line
}

// Splits text into lines; a value of another type may continue over lines
// that end with a backslash, which the caller joins by asking again.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}
  bool Next(std::string_view& line) {
    if (done_) return false;
    size_t end = rest_.find('\n');
    if (end == std::string_view::npos) {
      line = rest_;
      done_ = true;
    } else {
      line = rest_.substr(0, end);
      rest_.remove_prefix(end + 1);
    }
    line = TrimRight(line);
    return true;
  }

 private:
  std::string_view rest_;
  bool done_ = false;
};

}  // namespace

std::string DecodeRegistryFile(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
      static_cast<uint8_t>(bytes[1]) == 0xFE) {
    std::u16string wide;
    wide.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                           (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
    return kv::text::Utf16ToUtf8(wide);
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return std::string(bytes);
}

std::optional<std::string> FindStringValue(std::string_view text, std::string_view full_key,
                                           std::string_view value_name) {
  LineReader lines(text);
  std::string_view line;
  if (!lines.Next(line)) return std::nullopt;
  if (line != "Windows Registry Editor Version 5.00" && line != "REGEDIT4") return std::nullopt;

  bool in_key = false;
  std::string name;
  std::string value;
  while (lines.Next(line)) {
    std::string_view rest = TrimLeft(line);
    if (rest.empty() || rest.front() == ';') continue;
    if (rest.front() == '[') {
      // A key line; "[-...]" deletes a key and never matches.
      in_key = rest.back() == ']' &&
               EqualsIgnoringAsciiCase(rest.substr(1, rest.size() - 2), full_key);
      continue;
    }
    bool continues = rest.back() == '\\';
    bool is_name = false;
    if (rest.front() == '@') {
      name.clear();
      rest.remove_prefix(1);
      is_name = true;
    } else {
      is_name = ReadQuoted(rest, name);
    }
    rest = TrimLeft(rest);
    if (is_name && in_key && !rest.empty() && rest.front() == '=' &&
        EqualsIgnoringAsciiCase(name, value_name)) {
      rest = TrimLeft(rest.substr(1));
      if (ReadQuoted(rest, value) && TrimLeft(rest).empty()) return value;
      if (!rest.empty() && rest.front() == '"') return std::nullopt;  // damaged string
    }
    // Values of other types (hex:..., dword:...) may run on over lines
    // ending with a backslash; skip those lines.
    while (continues && lines.Next(line)) continues = !line.empty() && line.back() == '\\';
  }
  return std::nullopt;
}

}  // namespace kv::registry::internal
