// Per-thread COM apartments, counted as the system counts them: the first
// CoInitialize of a thread answers S_OK, nested ones S_FALSE, and each must
// be matched by a CoUninitialize. Creating an object needs an apartment.
#pragma once

#include "platform/com/hresult.h"
#include "platform/export.h"

extern "C" {
// Enters the calling thread's apartment; reserved must be null.
KV_PLATFORM_API HRESULT CoInitialize(void* reserved);
// Leaves it once; a call without a matching CoInitialize does nothing.
KV_PLATFORM_API void CoUninitialize();
}

namespace kv::com {
// True while the calling thread is inside an apartment.
KV_PLATFORM_API bool ThreadHasApartment();
}  // namespace kv::com
