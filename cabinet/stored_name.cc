/*
 * Decides whether a name read from a cabinet may be used, by refusing it rather than repairing it;
 * both checks share the separator and drive letter tests.
 */
#include "cabinet/stored_name.h"

namespace cab {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool StartsWithDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

}  // namespace

std::optional<std::string> StoredNameToPath(std::string_view stored) {
  if (stored.empty() || IsSeparator(stored.front()) || StartsWithDrive(stored)) return std::nullopt;
  std::string path;
  std::string_view last;
  size_t start = 0;
  // The <= gives a trailing separator its own empty part: "x\" has size 2, so start reaches 2,
  // last becomes empty and the name is refused below.
  while (start <= stored.size()) {
    size_t end = start;
    while (end < stored.size() && !IsSeparator(stored[end])) ++end;
    std::string_view part = stored.substr(start, end - start);
    last = part;
    start = end + 1;
    if (part == "..") return std::nullopt;
    if (part.empty() || part == ".") continue;
    if (!path.empty()) path += '/';
    path += part;
  }
  if (last.empty() || last == ".") return std::nullopt;
  return path;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || StartsWithDrive(name)) return false;
  for (char c : name) {
    if (IsSeparator(c)) return false;
  }
  return true;
}

}  // namespace cab
