/*
 * Picks a parser by the first two bytes: "MZ" goes to the PE parser, and everything else, even an
 * empty file, to the ELF parser, which rejects what lacks its own magic number.
 */
#include "platform/version/version.h"

#include <fstream>
#include <iterator>

#include "platform/version/file_formats.h"

namespace kv::version {

std::optional<VersionResource> ParseVersionResource(std::string_view file) {
  if (file.substr(0, 2) == "MZ") return internal::ParsePeVersion(file);
  return internal::ParseElfVersion(file);
}

std::optional<VersionResource> ReadVersionResource(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return ParseVersionResource(bytes);
}

}  // namespace kv::version
