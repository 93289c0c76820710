// The message box layer of the add-on side: a text with a caption and
// buttons shown to the user. By default the text goes to standard error on
// one line; a host routes message boxes to its own UI with
// SetMessageBoxHandler. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/export.h"

extern "C" {

constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr int32_t IDOK = 1;

// Receives every message box: owner (opaque, may be null), text, caption
// (null for the system's default caption), style flags. Returns the button.
typedef int32_t (*KvMessageBoxHandler)(void* owner, const char* text, const char* caption, uint32_t style);

// Shows a message box (UTF-8 texts) and returns the button pressed.
KV_PLATFORM_API int32_t MessageBoxA(void* owner, const char* text, const char* caption, uint32_t style);

// Routes later message boxes to handler; null restores the default.
KV_PLATFORM_API void KvSetMessageBoxHandler(KvMessageBoxHandler handler);

}
