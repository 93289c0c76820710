/*
 * Finds the user's cache base, makes the private folders below it one level at a time, and creates
 * uniquely named files there. CreateCacheFile asks for the folder anew on each call, so one
 * removed meanwhile is made again.
 */
#include "components/httpdownload/cache_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace kv::httpdownload {
namespace {

std::string BaseFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // A relative path is passed over, as it would depend on the working directory.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* entry = getpwuid(geteuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.cache";
}

// Makes the folder (mode 0700) unless it is there; true when it is a real
// directory. Folders of ours must also belong to this user.
bool EnsureFolder(const std::string& path, bool ours) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st{};
  // lstat does not follow a symbolic link, so a link fails here even when it leads to a directory.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (!ours) return true;
  if (st.st_uid != geteuid()) return false;
  // A folder with another mode, say 0755, is tightened to 0700, or refused when that fails.
  return (st.st_mode & 0777) == 0700 || chmod(path.c_str(), 0700) == 0;
}

}  // namespace

std::string CacheFolder() {
  std::string base = BaseFolder();
  if (base.empty() || !EnsureFolder(base, false)) return {};
  std::string ours = base + "/kavari-network";
  std::string pictures = ours + "/pictures";
  if (!EnsureFolder(ours, true) || !EnsureFolder(pictures, true)) return {};
  return pictures;
}

std::FILE* CreateCacheFile(std::string& path) {
  std::string folder = CacheFolder();
  if (folder.empty()) return nullptr;
  std::string name = folder + "/picture-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  // mkstemp writes the generated name over the six X characters, so it needs a writable,
  // terminated buffer.
  buffer.push_back('\0');
  int fd = mkstemp(buffer.data());
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(buffer.data());
    return nullptr;
  }
  path = buffer.data();
  return file;
}

}  // namespace kv::httpdownload
