// GUIDs: the 128-bit identifiers of classes and interfaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/export.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

namespace kv::com {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry writes it.
KV_PLATFORM_API std::string GuidToString(const GUID& guid);

// Parses the braced form above (either case); nothing for any other text.
KV_PLATFORM_API std::optional<GUID> GuidFromString(std::string_view text);

}  // namespace kv::com
