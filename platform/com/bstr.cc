/*
 * Allocates each string as one block of length prefix, characters and terminator, and hands out a
 * pointer just past the prefix. Freeing and measuring step back by the same four bytes, so they
 * work only on null or on pointers made here.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/text/utf.h"

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

}  // namespace

extern "C" BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
  // Keeps prefix, text and terminator together within 32 bits: the longest length let through,
  // 2147483644, needs 4294967294 bytes.
  if (length > (std::numeric_limits<uint32_t>::max() - kPrefix) / sizeof(OLECHAR) - 1) return nullptr;
  const size_t bytes = size_t{length} * sizeof(OLECHAR);
  // Five characters take 4 + 10 + 2 = 16 bytes; the stored length is 10, without the terminator.
  auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const uint32_t byte_length = static_cast<uint32_t>(bytes);
  std::memcpy(block, &byte_length, kPrefix);
  auto* s = reinterpret_cast<OLECHAR*>(block + kPrefix);
  if (text != nullptr) {
    std::memcpy(s, text, bytes);
  } else {
    std::memset(s, 0, bytes);
  }
  s[length] = 0;
  return s;
}

extern "C" BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, static_cast<uint32_t>(kv::text::Utf16Length(text)));
}

extern "C" void SysFreeString(BSTR text) {
  if (text != nullptr) std::free(reinterpret_cast<char*>(text) - kPrefix);
}

extern "C" uint32_t SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  uint32_t byte_length;
  std::memcpy(&byte_length, reinterpret_cast<char*>(text) - kPrefix, kPrefix);
  return byte_length / sizeof(OLECHAR);
}

namespace kv::com {

BSTR AllocBstrFromUtf8(std::string_view utf8) {
  const std::u16string wide = text::Utf8ToUtf16(utf8);
  return SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

// The length comes from the prefix, so zeros inside the text are converted too.
std::string BstrToUtf8(BSTR text) { return text::Utf16ToUtf8({text ? text : u"", SysStringLen(text)}); }

}  // namespace kv::com
