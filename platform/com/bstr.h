// BSTR: a UTF-16 string allocated by the platform, with its length in bytes
// stored in the 32 bits before the first character and a terminating zero.
// A null BSTR is the empty string. Free every BSTR with SysFreeString.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/export.h"

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

extern "C" {
// A copy of the zero-terminated text; null for a null text or no memory.
KV_PLATFORM_API BSTR SysAllocString(const OLECHAR* text);
// A string of length characters copied from text (left zeroed when text is null).
KV_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length);
// Frees a BSTR; null is allowed.
KV_PLATFORM_API void SysFreeString(BSTR text);
// Length in characters; 0 for null.
KV_PLATFORM_API uint32_t SysStringLen(BSTR text);
}

namespace kv::com {

// A new BSTR holding the UTF-8 text converted to UTF-16.
KV_PLATFORM_API BSTR AllocBstrFromUtf8(std::string_view utf8);
// The BSTR's text as UTF-8 (empty for null).
KV_PLATFORM_API std::string BstrToUtf8(BSTR text);

// Owns one BSTR and frees it.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::string_view utf8) : s_(AllocBstrFromUtf8(utf8)) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(s_); }
  BSTR Get() const { return s_; }
  BSTR* Put() {
    SysFreeString(s_);
    s_ = nullptr;
    return &s_;
  }
  std::u16string_view View() const { return {s_ ? s_ : u"", SysStringLen(s_)}; }
  std::string Utf8() const { return BstrToUtf8(s_); }

 private:
  BSTR s_ = nullptr;
};

}  // namespace kv::com
