/*
 * Reaches a target folder through descriptors, creates a temporary file there, and later dates it,
 * sets its mode and renames it into place. The folder from OpenFolderOf passes to
 * CreateOutputFile; the caller writes to file->handle, then calls FinishOutputFile or
 * DiscardOutputFile. Each later step is relative to that open folder, so the file stays in it even
 * if its path changes meanwhile.
 */
#include "cabinet/posix/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cabinet/dos_time.h"

namespace cab {
namespace {

constexpr uint16_t kReadOnly = 0x01;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kTemporaryTries = 100;

void CloseFolder(OutputFile* file) {
  if (file->folder >= 0) close(file->folder);
  file->folder = -1;
}

}  // namespace

int OpenFolderOf(const std::string& root, std::string_view relative, bool create) {
  // The root itself may be a link; only the parts below it are opened with O_NOFOLLOW.
  int folder = open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t start = 0;
  for (size_t slash = relative.find('/'); folder >= 0 && slash != std::string_view::npos;
       slash = relative.find('/', start)) {
    const std::string part(relative.substr(start, slash - start));
    start = slash + 1;
    int next = openat(folder, part.c_str(), kFolderFlags);
    // EEXIST means someone else made the entry meanwhile; the second openat still refuses a link.
    if (next < 0 && errno == ENOENT && create &&
        (mkdirat(folder, part.c_str(), 0777) == 0 || errno == EEXIST)) {
      next = openat(folder, part.c_str(), kFolderFlags);
    }
    const int saved = errno;
    // close may change errno, which the caller needs from openat.
    close(folder);
    errno = saved;
    folder = next;
  }
  return folder;
}

bool CreateOutputFile(int folder, std::string_view name, OutputFile* file) {
  *file = OutputFile{};
  file->folder = folder;
  file->name = std::string(name);
  for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
    char suffix[64];
    // Short, so that it fits wherever the name itself fits.
    std::snprintf(suffix, sizeof suffix, ".extract.%d.%d.part", int(getpid()), attempt);
    file->temporary = suffix;
    file->handle = openat(folder, file->temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file->handle >= 0) return true;
    if (errno != EEXIST) break;
  }
  const int saved = errno;
  CloseFolder(file);
  errno = saved;
  return false;
}

bool FinishOutputFile(OutputFile* file, uint16_t date, uint16_t time, uint16_t attributes) {
  if (std::optional<time_t> modified = DosToLocalTime(date, time)) {
    // The access time is left alone.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {*modified, 0}};
    futimens(file->handle, times);
  }
  struct stat info;
  if ((attributes & kReadOnly) != 0 && fstat(file->handle, &info) == 0) {
    // For example, 0644 becomes 0444; the open handle is unaffected.
    fchmod(file->handle, info.st_mode & 07555);
  }
  const bool closed = close(file->handle) == 0;
  file->handle = -1;
  if (!closed || renameat(file->folder, file->temporary.c_str(), file->folder, file->name.c_str()) != 0) {
    const int saved = errno;
    DiscardOutputFile(file);
    errno = saved;
    return false;
  }
  CloseFolder(file);
  return true;
}

void DiscardOutputFile(OutputFile* file) {
  // Does nothing after a failed CreateOutputFile, which has set folder to -1.
  if (file->folder >= 0 && !file->temporary.empty()) unlinkat(file->folder, file->temporary.c_str(), 0);
  file->temporary.clear();
  CloseFolder(file);
}

}  // namespace cab
