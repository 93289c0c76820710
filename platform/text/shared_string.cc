/*
 * Manages the shared string's heap text, storing empty text as null.
 */
#include "include/kvshared.h"

#include <cstdlib>
#include <cstring>

extern "C" int KvStringAssign(KvString* string, const char* text) {
  if (string == nullptr) return -1;
  char* copy = nullptr;
  if (text != nullptr && *text != '\0') {
    const size_t size = std::strlen(text) + 1;
    copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
  }
  // Freed only after copying, so text may point into the string's own old text.
  std::free(string->text);
  string->text = copy;
  // A null copy is an error only when there was text to copy.
  return (copy == nullptr && text != nullptr && *text != '\0') ? -1 : 0;
}

extern "C" void KvStringFree(KvString* string) {
  if (string == nullptr) return;
  std::free(string->text);
  string->text = nullptr;
}

extern "C" const char* KvStringGet(const KvString* string) {
  return (string != nullptr && string->text != nullptr) ? string->text : "";
}
