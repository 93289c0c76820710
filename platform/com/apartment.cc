/*
 * Keeps the apartment depth in a thread_local counter, so no lock is needed and one thread's
 * entries never count for another.
 */
#include "platform/com/apartment.h"

namespace {

thread_local unsigned apartment_depth = 0;

}  // namespace

extern "C" HRESULT CoInitialize(void* reserved) {
  if (reserved != nullptr) return E_INVALIDARG;
  return apartment_depth++ == 0 ? S_OK : S_FALSE;
}

extern "C" void CoUninitialize() {
  if (apartment_depth > 0) --apartment_depth;
}

namespace kv::com {

bool ThreadHasApartment() { return apartment_depth > 0; }

}  // namespace kv::com
