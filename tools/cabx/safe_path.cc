/*
 * The name is split at either kind of slash, each part is checked, and the parts are joined again
 * with '/', so dir\sub/file becomes dir/sub/file.
 */
#include "tools/cabx/safe_path.h"

namespace cabx {

std::optional<std::string> SafeRelativePath(std::string_view stored) {
  if (stored.empty() || stored.front() == '\\' || stored.front() == '/') return std::nullopt;
  if (stored.size() >= 2 && stored[1] == ':') return std::nullopt;  // a drive letter
  std::string path;
  size_t start = 0;
  // Running while start equals the size gives a name that ends in a slash one more, empty part,
  // which is refused.
  while (start <= stored.size()) {
    size_t end = stored.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = stored.size();
    std::string_view part = stored.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    if (!path.empty()) path += '/';
    path += part;
    start = end + 1;
  }
  return path;
}

}  // namespace cabx
