/*
 * Gives a download test its own cache folder by pointing XDG_CACHE_HOME at a fresh mkdtemp folder,
 * then reads back and removes what the downloads left there.
 */
#include "components/httpdownload/testing/cache_home.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace kv::testing {

std::string MakeTemporaryCacheHome(const std::string& prefix) {
  const std::string pattern = "/tmp/" + prefix + "XXXXXX";
  // mkdtemp fills in the six X in place, so it needs a writable, zero-terminated copy of the
  // pattern.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return {};
  setenv("XDG_CACHE_HOME", name.data(), 1);
  return name.data();
}

bool RemoveFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return !error;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream body;
  body << in.rdbuf();
  return body.str();
}

}  // namespace kv::testing
