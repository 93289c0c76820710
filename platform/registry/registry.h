// Read-only registry over a registry export file.
//
// The registry is read from the text file that the system's registry editor
// writes when it exports keys ("Windows Registry Editor Version 5.00" or
// "REGEDIT4" on the first line; UTF-16LE with byte-order mark, or UTF-8 with
// or without one). The file is named by the environment variable KV_REGISTRY
// and defaults to /etc/kavari/registry.reg. It is read afresh at every call,
// so a test or a program may change it between calls.
//
// Only string values ("name"="text", @="text" for the default value) are
// read; values of other types are parsed and skipped. Key paths and value
// names compare ignoring ASCII case, as the system's registry does. A missing
// or unreadable file, a file without the header line, a missing key or a
// missing value all read as absent.
//
// Thread safety: every function may be called from any thread; none keeps
// state between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace kv::registry {

enum class RootKey { kClassesRoot, kCurrentUser, kLocalMachine, kUsers };

// The text of a string value, or nullopt when it is absent. An empty
// value_name names the key's default value ("@"). key_path separates its
// components with backslashes and has no root-key prefix.
KV_PLATFORM_API std::optional<std::string> ReadString(RootKey root, std::string_view key_path,
                                                      std::string_view value_name);

// Result codes of QueryStringValue, with the system's values.
constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorMoreData = 234;

// Copies a string value with its terminating NUL into buffer, which holds
// *size bytes, and sets *size to the bytes the value takes (text plus NUL).
// Returns kErrorFileNotFound when the key or value is absent, and
// kErrorMoreData (buffer untouched) when the value does not fit, so a text of
// 260 bytes or more fails with a 260-byte buffer.
KV_PLATFORM_API long QueryStringValue(RootKey root, std::string_view key_path,
                                      std::string_view value_name, char* buffer, uint32_t* size);

// The file the registry is read from: $KV_REGISTRY, else the default path.
KV_PLATFORM_API std::string RegistryFilePath();

}  // namespace kv::registry
