/*
 * Cuts a path just after its last '/', so "a/b" gives "a/" and "b".
 */
#include "updater/path_rules.h"

namespace kv::updater {

std::string_view DirectoryPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view FileNamePart(std::string_view path) {
  return path.substr(DirectoryPart(path).size());
}

}  // namespace kv::updater
