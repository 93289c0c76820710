// The filter category registry: which filters a category holds, with the
// friendly name and class of each and, where the class is not otherwise
// known to CoCreateInstance, the in-process server library that serves it.
// A filter library registers its filters here when it is loaded, as
// installing it would; the system device enumerator reads it.
// Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/media/media_export.h"

namespace kv::media {

struct CategoryFilter {
  GUID category;
  std::u16string friendly_name;
  CLSID clsid;
  std::string server_path;  // absolute path of a library exporting DllGetClassObject; may be empty
};

// Adds a filter at the end of its category; returns a cookie for Unregister.
KV_MEDIA_API uint32_t RegisterCategoryFilter(const CategoryFilter& filter);
// Removes a registration; unknown cookies are ignored.
KV_MEDIA_API void UnregisterCategoryFilter(uint32_t cookie);
// The filters of a category, in registration order (a copy).
KV_MEDIA_API std::vector<CategoryFilter> CategoryFilters(const GUID& category);

}  // namespace kv::media
