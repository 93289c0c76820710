// File version information: the fixed file information record of a file.
//
// A PE file carries the record in its version resource (type 16, the root
// block of VS_VERSIONINFO). Our own shared libraries, ELF files, carry the
// same 52-byte record in an ELF note (owner "KvVersion", type 1, section
// .note.kv.version) that cmake/version_note.cmake writes at build time.
//
// Files are read whole into memory and every offset is checked against the
// bytes present, so a damaged file never leads to a read out of bounds; it
// reads as having no version resource.
//
// Thread safety: stateless; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace kv::version {

// VS_FIXEDFILEINFO, field for field.
struct FixedFileInfo {
  uint32_t dwSignature;  // 0xFEEF04BD
  uint32_t dwStrucVersion;
  uint32_t dwFileVersionMS;  // major << 16 | minor
  uint32_t dwFileVersionLS;  // build << 16 | revision
  uint32_t dwProductVersionMS;
  uint32_t dwProductVersionLS;
  uint32_t dwFileFlagsMask;
  uint32_t dwFileFlags;
  uint32_t dwFileOS;
  uint32_t dwFileType;
  uint32_t dwFileSubtype;
  uint32_t dwFileDateMS;
  uint32_t dwFileDateLS;
};

constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr size_t kFixedFileInfoSize = 52;

// What a file says about its version.
struct VersionResource {
  // False when the version resource holds no fixed information record (its
  // value is empty or too short); `fixed` is then all zero.
  bool has_fixed_info = false;
  FixedFileInfo fixed{};
};

// The version resource of the file at path, or nullopt when the file is
// missing, unreadable, damaged, or carries no version resource.
KV_PLATFORM_API std::optional<VersionResource> ReadVersionResource(const std::string& path);

// The same from a file's bytes already in memory.
KV_PLATFORM_API std::optional<VersionResource> ParseVersionResource(std::string_view file);

}  // namespace kv::version
