/*
 * Makes, claims and deletes staging folders, using a locked marker file to tell who owns them.
 * Create and ClaimAbandoned both end with a StagingFolder that holds the marker's open, locked
 * descriptor, and closing it in the destructor gives up the lock. Remove deletes the contents
 * through RemoveTreeAt, which works relative to open folder descriptors and calls itself for
 * sub-folders.
 */
#include "updater/staging_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "updater/os_error.h"

namespace kv::updater {

const char kStagingPrefix[] = ".PackSetup-";

namespace {

constexpr char kMarkerName[] = ".PackSetup-marker";
constexpr char kMarkerFirstLine[] = "PackSetup staging folder, removed by its next run\n";

// The names in the folder fd refers to, without "." and "..".
std::vector<std::string> NamesIn(int dir_fd) {
  std::vector<std::string> names;
  // closedir also closes the descriptor behind it, so a copy is used and the caller's dir_fd stays
  // open for the removals that follow.
  int copy = dup(dir_fd);
  if (copy < 0) return names;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return names;
  }
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

}  // namespace

std::unique_ptr<StagingFolder> StagingFolder::Create(const std::string& parent,
                                                     const std::string& target,
                                                     std::string* error) {
  std::string pattern = parent + kStagingPrefix + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = OsError("mkdtemp", pattern);
    return nullptr;
  }
  std::string path = pattern + "/";
  std::string marker = path + kMarkerName;
  int fd = open(marker.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  std::string text = kMarkerFirstLine + target + "\n";
  // The lock is taken before the text is written: a run that can read the full first line finds
  // the lock already held.
  bool written = fd >= 0 && flock(fd, LOCK_EX) == 0 &&
                 write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (!written) {
    *error = OsError("write", marker);
    if (fd >= 0) close(fd);
    unlink(marker.c_str());
    rmdir(pattern.c_str());
    return nullptr;
  }
  return std::unique_ptr<StagingFolder>(new StagingFolder(path, fd));
}

StagingFolder::~StagingFolder() { close(marker_fd_); }

bool StagingFolder::Remove() {
  int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  bool removed = true;
  for (const std::string& name : NamesIn(fd)) {
    if (name != kMarkerName) removed = RemoveTreeAt(fd, name) && removed;
  }
  close(fd);
  // While anything is left the marker stays, so a later ClaimAbandoned still recognises the folder
  // and can try again.
  if (!removed) return false;
  unlink((path_ + kMarkerName).c_str());
  return rmdir(path_.c_str()) == 0;
}

std::unique_ptr<StagingFolder> ClaimAbandoned(const std::string& path) {
  int fd = open((path + kMarkerName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The -1 leaves out the terminating null, which Create does not write.
  char head[sizeof kMarkerFirstLine - 1];
  bool ours = read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
              std::memcmp(head, kMarkerFirstLine, sizeof head) == 0;
  // LOCK_NB makes this fail at once, not wait, when a live run holds the lock.
  if (!ours || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<StagingFolder>(new StagingFolder(path, fd));
}

bool RemoveTreeAt(int dir_fd, const std::string& name) {
  int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Not a folder (or a link to one): the entry itself goes.
    return unlinkat(dir_fd, name.c_str(), 0) == 0 || errno == ENOENT;
  }
  // A folder of this tree is never shared with the installed one, so making
  // it writable changes nothing that stays.
  struct stat info;
  // Deleting children needs write and search permission on their folder: mode 0555 becomes 0755.
  if (fstat(fd, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU) {
    fchmod(fd, info.st_mode | S_IRWXU);
  }
  bool removed = true;
  // The call stands before "&& removed", so one failure does not keep the remaining children from
  // being tried.
  for (const std::string& child : NamesIn(fd)) removed = RemoveTreeAt(fd, child) && removed;
  close(fd);
  return removed && unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace kv::updater
