// The rules for names that a cabinet stores: a file's name, which decides a
// path under the extraction folder, and a next cabinet's name, which decides
// the next file a set reader opens.
//
// Thread-safe: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cab {

// The stored name as a relative path with '/' separators, or nothing when it
// may not decide a path. Backslashes and slashes separate folders; empty and
// "." components are dropped, as a file system resolves them. Refused: a
// name that is absolute, starts with a drive letter, has a ".." component, or
// whose last component is empty or "." (it names no file).
std::optional<std::string> StoredNameToPath(std::string_view stored);

// True when `name` is a plain file name: not empty, not "." or "..", without
// a separator or a drive letter, so that it names a file in the folder of the
// cabinet that gives it.
bool IsPlainFileName(std::string_view name);

}  // namespace cab
