// Paths of the updater: splitting a path into folder and name, and the
// rules a name stored in the cabinet must meet before it decides a path.
//
// Thread safety: stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::updater {

// The folder part of path, up to and including its last '/' ("" if none).
std::string_view DirectoryPart(std::string_view path);

// The name after the folder part.
std::string_view FileNamePart(std::string_view path);

// A stored name made relative with '/' separators (backslashes are folder
// separators), or nullopt when it is empty, absolute, starts with a drive
// letter, has a ".." component or ends with a separator.
std::optional<std::string> SafeStoredName(std::string_view stored);

// True when every folder of relative (a SafeStoredName result) exists under
// root as a real folder, not a link.
bool FoldersExistWithoutLinks(const std::string& root, std::string_view relative);

}  // namespace kv::updater
