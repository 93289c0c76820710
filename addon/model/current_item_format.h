// CurrentItemFormat: the process-wide MIME type and size of the item to be
// played, set from its supplementary information (KVUPNP_SetSupplementInfo)
// and read by rendering and the seek check. Host thread only.
#pragma once

#include <cstdint>
#include <string>

struct CurrentItemFormat {
  std::string mimeType;  // empty when no item is set
  int64_t size = 0;      // bytes; 0 when the size was not given
};

// The one value of the process.
CurrentItemFormat& TheCurrentItemFormat();

// Takes the MIME type (line 1) and the size (line 4) from a supplementary
// information text; reads nothing beyond the terminating zero.
void SetCurrentItemFormat(const char* supplement_info);
