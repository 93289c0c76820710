// The two places a fixed file information record is found, used by
// version.cc. Both take a whole file's bytes and never read outside them.
#pragma once

#include <optional>
#include <string_view>

#include "platform/version/version.h"

namespace kv::version::internal {

// The version resource of a PE file; nullopt for anything else or damage.
std::optional<VersionResource> ParsePeVersion(std::string_view file);

// The version note of a little-endian ELF file; nullopt when absent.
std::optional<VersionResource> ParseElfVersion(std::string_view file);

// Decodes a 52-byte record; nullopt unless it carries the signature.
std::optional<FixedFileInfo> DecodeFixedFileInfo(std::string_view record);

}  // namespace kv::version::internal
