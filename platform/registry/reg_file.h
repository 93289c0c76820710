// Parser of registry export text, used by registry.cc.
//
// Pure functions over a byte buffer; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::registry::internal {

// Converts the raw file bytes to UTF-8 text: UTF-16LE when the file starts
// with its byte-order mark, else UTF-8 (a UTF-8 byte-order mark is dropped).
std::string DecodeRegistryFile(std::string_view bytes);

// Looks up the string value value_name (empty: the default value) of the key
// full_key (root name included, for example "HKEY_CLASSES_ROOT\CLSID") in
// decoded export text. nullopt when the text lacks the header line, the key
// or the value, or when the value is not a well-formed string.
std::optional<std::string> FindStringValue(std::string_view text, std::string_view full_key,
                                           std::string_view value_name);

}  // namespace kv::registry::internal
