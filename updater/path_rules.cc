/*
 * Splits paths at the last '/' and vets relative names, first by their text in SafeStoredName,
 * then against the disk in FoldersExistWithoutLinks.
 */
#include "updater/path_rules.h"

#include <sys/stat.h>

namespace kv::updater {

std::string_view DirectoryPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view FileNamePart(std::string_view path) {
  return path.substr(DirectoryPart(path).size());
}

std::optional<std::string> SafeStoredName(std::string_view stored) {
  std::string name(stored);
  // Converted before the checks, so that one separator is enough for all of them.
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.empty() || name.front() == '/' || name.back() == '/') return std::nullopt;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return std::nullopt;
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    // Compares whole components: "a/../b" is refused at its second one, while "a..b" passes.
    if (std::string_view(name).substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  return name;
}

bool FoldersExistWithoutLinks(const std::string& root, std::string_view relative) {
  size_t slash = relative.find('/');
  // For "a/b/c.txt" this tests root + "a", then root + "a/b". The file name is not tested, and a
  // name without '/' passes at once.
  while (slash != std::string_view::npos) {
    std::string folder = root + std::string(relative.substr(0, slash));
    struct stat info;
    // lstat does not follow a link, so even a link to a folder fails S_ISDIR.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    slash = relative.find('/', slash + 1);
  }
  return true;
}

}  // namespace kv::updater
