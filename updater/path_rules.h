// Paths of the updater: splitting a path into folder and name. (The rules
// for names stored in a cabinet are cab::StoredNameToPath.)
//
// Thread safety: stateless; any thread.
#pragma once

#include <string_view>

namespace kv::updater {

// The folder part of path, up to and including its last '/' ("" if none).
std::string_view DirectoryPart(std::string_view path);

// The name after the folder part.
std::string_view FileNamePart(std::string_view path);

}  // namespace kv::updater
