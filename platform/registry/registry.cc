/*
 * Answers string lookups from a registry export file. ReadString reads and decodes the whole file
 * on each call, so an edit shows at the next lookup and no state is shared between calls.
 * QueryStringValue puts the same lookup behind a caller's buffer and size.
 */
#include "platform/registry/registry.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/registry/reg_file.h"

namespace kv::registry {
namespace {

constexpr const char* kDefaultRegistryFile = "/etc/kavari/registry.reg";

std::string_view RootName(RootKey root) {
  switch (root) {
    case RootKey::kClassesRoot: return "HKEY_CLASSES_ROOT";
    case RootKey::kCurrentUser: return "HKEY_CURRENT_USER";
    case RootKey::kLocalMachine: return "HKEY_LOCAL_MACHINE";
    case RootKey::kUsers: return "HKEY_USERS";
  }
  return "";
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

std::string RegistryFilePath() {
  const char* path = std::getenv("KV_REGISTRY");
  // A variable that is set but empty counts as unset.
  return path != nullptr && *path != '\0' ? path : kDefaultRegistryFile;
}

std::optional<std::string> ReadString(RootKey root, std::string_view key_path,
                                      std::string_view value_name) {
  std::optional<std::string> bytes = ReadFileBytes(RegistryFilePath());
  if (!bytes) return std::nullopt;
  std::string full_key(RootName(root));
  // An empty path names the root key itself, so no backslash is added.
  if (!key_path.empty()) {
    full_key += '\\';
    full_key += key_path;
  }
  return internal::FindStringValue(internal::DecodeRegistryFile(*bytes), full_key, value_name);
}

long QueryStringValue(RootKey root, std::string_view key_path, std::string_view value_name,
                      char* buffer, uint32_t* size) {
  std::optional<std::string> value = ReadString(root, key_path, value_name);
  if (!value) return kErrorFileNotFound;
  // The extra byte is the terminator, and 64 bits keep the sum from wrapping. For "abc" with a
  // capacity of 3, the size becomes 4 and the buffer stays untouched; a null buffer likewise
  // yields the size with kErrorMoreData.
  uint64_t needed = static_cast<uint64_t>(value->size()) + 1;
  uint32_t capacity = *size;
  *size = needed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(needed);
  if (needed > capacity || buffer == nullptr) return kErrorMoreData;
  std::memcpy(buffer, value->c_str(), needed);
  return kErrorSuccess;
}

}  // namespace kv::registry
