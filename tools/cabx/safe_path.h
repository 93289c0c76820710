// Turning a name stored in a cabinet into a relative path that stays inside
// the extraction folder.
//
// Thread-safe: no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cabx {

// The stored name with backslashes (and slashes) as '/', or nothing for a
// name that is empty, absolute, starts with a drive letter, or has an empty,
// "." or ".." component.
std::optional<std::string> SafeRelativePath(std::string_view stored);

}  // namespace cabx
