/*
 * Passes each message box to the handler held in one atomic pointer or, when that is null, to a
 * standard-error writer that answers IDOK whatever the style.
 */
#include "platform/msgbox/message_box.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<KvMessageBoxHandler> current_handler{nullptr};

int32_t WriteToStandardError(void*, const char* text, const char* caption, uint32_t) {
  if (caption != nullptr && *caption != '\0') {
    std::fprintf(stderr, "%s: %s\n", caption, text != nullptr ? text : "");
  } else {
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
  }
  return IDOK;
}

}  // namespace

extern "C" int32_t MessageBoxA(void* owner, const char* text, const char* caption, uint32_t style) {
  // Loaded once, so the null test and the call see the same handler even if another thread
  // replaces it.
  KvMessageBoxHandler handler = current_handler.load();
  return (handler != nullptr ? handler : WriteToStandardError)(owner, text, caption, style);
}

extern "C" void KvSetMessageBoxHandler(KvMessageBoxHandler handler) { current_handler.store(handler); }
