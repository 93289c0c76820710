/*
 * Builds a second tree of a folder out of hard links and swaps it with the original in a single
 * rename. MirrorFolder makes the top folder and hands open descriptors to MirrorInto, which calls
 * itself for each sub-folder; once a folder's entries exist, CopyFolderAttributes gives it the
 * source's owner, attributes, mode and times. Files in the two trees share their data, so an
 * update must put new files in place of the links and not write through them. CanExchange is the
 * check to make beforehand, ExchangeFolders the last step.
 */
#include "updater/folder_exchange.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "updater/os_error.h"

namespace kv::updater {
namespace {

// Gives the folder copy_fd the extended attributes (access lists among
// them) of the folder source_fd. A file system without them has none to give.
bool CopyExtendedAttributes(int source_fd, int copy_fd, const std::string& copy,
                            std::string* error) {
  // With no buffer the call only tells the size needed. The second call sets size to the bytes
  // really written, which bounds the loop below; a list that has outgrown the buffer in between
  // fails the copy.
  ssize_t size = flistxattr(source_fd, nullptr, 0);
  if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) return true;
  std::vector<char> names(size > 0 ? static_cast<size_t>(size) : 0);
  if (size < 0 || (size > 0 && (size = flistxattr(source_fd, names.data(), names.size())) < 0)) {
    *error = OsError("list extended attributes of", copy);
    return false;
  }
  // Names lie end to end, each with its NUL: user.a and user.b take 14 bytes, and the step of 6 +
  // 1 puts the second at offset 7.
  for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
    ssize_t length = fgetxattr(source_fd, name, nullptr, 0);
    std::vector<char> value(length > 0 ? static_cast<size_t>(length) : 0);
    if (length > 0) length = fgetxattr(source_fd, name, value.data(), value.size());
    if (length < 0 || fsetxattr(copy_fd, name, value.data(), static_cast<size_t>(length), 0) != 0) {
      *error = OsError((std::string("copy extended attribute ") + name + " to").c_str(), copy);
      return false;
    }
  }
  return true;
}

// Gives the folder copy_fd the owner, extended attributes, mode and times of
// the folder source_fd (whose status is source). Done after its entries were
// made, so that their making does not change the times.
bool CopyFolderAttributes(int source_fd, int copy_fd, const struct stat& source,
                          const std::string& copy, std::string* error) {
  struct stat made;
  if (fstat(copy_fd, &made) != 0) {
    *error = OsError("stat", copy);
    return false;
  }
  if ((made.st_uid != source.st_uid || made.st_gid != source.st_gid) &&
      fchown(copy_fd, source.st_uid, source.st_gid) != 0) {
    *error = OsError("chown", copy);
    return false;
  }
  if (!CopyExtendedAttributes(source_fd, copy_fd, copy, error)) return false;
  struct timespec times[2] = {source.st_atim, source.st_mtim};
  // The copy had mode 0700 until now so that it could be filled even when the source is read-only,
  // say 0555. The mask drops the file type bits: 040755 becomes 0755.
  if (fchmod(copy_fd, source.st_mode & 07777) != 0 || futimens(copy_fd, times) != 0) {
    *error = OsError("set mode and times of", copy);
    return false;
  }
  return true;
}

bool MirrorInto(int source_fd, const std::string& source, int copy_fd, const std::string& copy,
                std::string* error) {
  // fdopendir takes over its descriptor and closedir closes it, so the listing gets a duplicate
  // and source_fd stays usable for the calls below.
  int list_fd = dup(source_fd);
  DIR* dir = list_fd < 0 ? nullptr : fdopendir(list_fd);
  if (dir == nullptr) {
    if (list_fd >= 0) close(list_fd);
    *error = OsError("read", source);
    return false;
  }
  bool mirrored = true;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat info;
    if (fstatat(source_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      *error = OsError("stat", source + name);
      mirrored = false;
      break;
    }
    if (!S_ISDIR(info.st_mode)) {
      // The link itself, never what a symbolic link points at.
      if (linkat(source_fd, name, copy_fd, name, 0) != 0) {
        *error = OsError("link", source + name);
        mirrored = false;
        break;
      }
      continue;
    }
    if (mkdirat(copy_fd, name, 0700) != 0) {
      *error = OsError("mkdir", copy + name);
      mirrored = false;
      break;
    }
    int sub_source = openat(source_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int sub_copy = openat(copy_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    mirrored = sub_source >= 0 && sub_copy >= 0;
    if (!mirrored) *error = OsError("open", source + name);
    // The attributes wait until the recursion has filled the sub-folder. info was read before that
    // listing, so the access time copied is the one from before this walk.
    mirrored = mirrored && MirrorInto(sub_source, source + name + "/", sub_copy,
                                      copy + name + "/", error) &&
               CopyFolderAttributes(sub_source, sub_copy, info, copy + name, error);
    if (sub_source >= 0) close(sub_source);
    if (sub_copy >= 0) close(sub_copy);
    if (!mirrored) break;
  }
  closedir(dir);
  return mirrored;
}

}  // namespace

bool CanExchange(const std::string& real_path) {
  struct statx self;
  struct stat folder, parent;
  size_t slash = real_path.rfind('/');
  // The path "/" ends in its own slash and is refused here; "/opt" has its slash at 0 and gets "/"
  // as its parent.
  if (slash == std::string::npos || slash + 1 == real_path.size()) return false;
  std::string parent_path = slash == 0 ? "/" : real_path.substr(0, slash);
  if (statx(AT_FDCWD, real_path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &self) != 0 ||
      stat(real_path.c_str(), &folder) != 0 || stat(parent_path.c_str(), &parent) != 0) {
    return false;
  }
  // A bind mount can have the same device number as its parent, so the mount attribute is looked
  // at too. Where the kernel does not report it, the mask bit is clear and the device comparison
  // alone decides.
  bool mount_root = (self.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                    (self.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  return !mount_root && S_ISDIR(folder.st_mode) && folder.st_dev == parent.st_dev;
}

bool MirrorFolder(const std::string& source, const std::string& copy, std::string* error) {
  int source_fd = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat info;
  if (source_fd < 0 || fstat(source_fd, &info) != 0) {
    *error = OsError("open", source);
    if (source_fd >= 0) close(source_fd);
    return false;
  }
  if (mkdir(copy.c_str(), 0700) != 0) {
    *error = OsError("mkdir", copy);
    close(source_fd);
    return false;
  }
  int copy_fd = open(copy.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  bool mirrored = copy_fd >= 0;
  if (!mirrored) *error = OsError("open", copy);
  mirrored = mirrored && MirrorInto(source_fd, source + "/", copy_fd, copy + "/", error) &&
             CopyFolderAttributes(source_fd, copy_fd, info, copy, error);
  if (copy_fd >= 0) close(copy_fd);
  close(source_fd);
  return mirrored;
}

bool ExchangeFolders(const std::string& a, const std::string& b, std::string* error) {
  // Both names must exist, on one file system. Afterwards b names the former contents of a.
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
    *error = OsError("exchange", a + " with " + b + ",");
    return false;
  }
  return true;
}

}  // namespace kv::updater
