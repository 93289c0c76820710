/*
 * Drives one extraction: ExtractCabinet checks the cabinet, makes a Staging folder and runs
 * CabCopy, which calls back into OnCabinetNotify. For a file to copy the callback answers a handle
 * to a staged file; when that file is complete it sets its time and mode. The callbacks reach the
 * target folder, the staging object and the dialog through globals, so the first two must be set
 * before CabCopy starts. Only a run without failure reaches Commit.
 */
#include "updater/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "platform/ui/afx_app.h"
#include "updater/file_times.h"
#include "updater/globals.h"
#include "updater/path_rules.h"
#include "updater/progress_dlg.h"
#include "updater/staging.h"

namespace kv::updater {
namespace {

// Output paths are limited as the original's 256-byte buffers were.
constexpr size_t kMaxOutputPath = 255;
constexpr uint16_t kAttributeReadOnly = 0x01;
constexpr uint16_t kAttributeMask = 0x27;
constexpr int kOutputFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
constexpr int kOutputPermission = 0666;

// The staging area of the running extraction.
Staging* g_staging = nullptr;

void* CabAlloc(size_t size) { return std::malloc(size); }
void CabFree(void* block) { std::free(block); }
int CabOpen(const char* name, int flags, int permission) { return open(name, flags, permission); }
// Narrowing to int keeps read's -1, so a failure still reaches the engine as a negative count.
int CabRead(int handle, void* buffer, unsigned count) {
  return static_cast<int>(read(handle, buffer, count));
}
int CabWrite(int handle, const void* buffer, unsigned count) {
  return static_cast<int>(write(handle, buffer, count));
}
int CabClose(int handle) { return close(handle); }
long CabSeek(int handle, long offset, int origin) { return lseek(handle, offset, origin); }

std::string FormatCopying(const char* stored_name) {
  std::string text = kv::ui::AfxLoadString(IDS_COPYING);
  // Replaces the first "%s" as plain text instead of formatting, so a '%' in the stored name has
  // no effect.
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, stored_name);
  return text;
}

// The target of a stored name relative to the target folder, or nullopt
// when the name may not decide a path or the path would be too long.
std::optional<std::string> TargetOf(const char* stored_name) {
  std::optional<std::string> relative = SafeStoredName(stored_name);
  // The limit covers folder and name together: a 30-character folder leaves 225 for the name.
  if (!relative || std::strlen(g_szTargetDir) + relative->size() > kMaxOutputPath) {
    return std::nullopt;
  }
  return relative;
}

// An existing target that cannot be replaced: a folder, or a file without
// write permission (the read-only attribute).
bool TargetIsLocked(const std::string& path) {
  struct stat info;
  // A link does not count as locked because Commit moves the link itself aside. The write bits are
  // tested here since rename needs permission on the folder, not on the file, and would replace a
  // read-only file.
  if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
  return S_ISDIR(info.st_mode) || (info.st_mode & 0222) == 0;
}

// Answers a handle, or -1 to stop the run. The folder and lock checks come before Add, so a
// refused name leaves no staging entry behind.
int OnCopyFile(CabNotification* n) {
  std::optional<std::string> relative = TargetOf(n->text1);
  if (!relative || g_staging == nullptr) return -1;
  if (g_pProgressDlg != nullptr) g_pProgressDlg->SetStatus(FormatCopying(n->text1));
  std::string target = g_szTargetDir + *relative;
  if (!FoldersExistWithoutLinks(g_szTargetDir, *relative) || TargetIsLocked(target)) return -1;
  std::string staged = g_staging->Add(*relative);
  int handle = CabOpen(staged.c_str(), kOutputFlags, kOutputPermission);
  return handle < 0 ? -1 : handle;
}

int OnCloseFile(CabNotification* n) {
  // Closed first, so that the early return below cannot leak the handle and no later write can
  // change the time set further down.
  CabClose(n->handle);
  std::optional<std::string> relative = TargetOf(n->text1);
  if (!relative || g_staging == nullptr) return -1;
  // The staged file is the last one added for this target.
  std::string staged = g_staging->StagedPathOf(*relative);
  struct timespec modified;
  if (DosDateTimeToLocalTime(n->date, n->time, &modified)) {
    // UTIME_OMIT leaves the access time alone. A stored date that does not convert is no failure:
    // the file keeps its time of writing.
    struct timespec times[2] = {{0, UTIME_OMIT}, modified};
    utimensat(AT_FDCWD, staged.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  if ((n->attributes & kAttributeMask & kAttributeReadOnly) != 0) {
    struct stat info;
    // Clears the write bits for everyone, 0644 becoming 0444. Time and mode survive the rename in
    // Commit.
    if (stat(staged.c_str(), &info) == 0) chmod(staged.c_str(), info.st_mode & ~0222 & 07777);
  }
  if (g_pProgressDlg != nullptr) g_pProgressDlg->StepIt();
  return 1;
}

}  // namespace

int OnCabinetNotify(CabNotificationKind kind, CabNotification* n) {
  switch (kind) {
    case CabNotificationKind::CabinetInfo:
      if (g_pProgressDlg != nullptr) {
        g_pProgressDlg->SetRange(0, 100);
        g_pProgressDlg->SetPos(0);
      }
      return 0;
    case CabNotificationKind::PartialFile:
      return 0;
    case CabNotificationKind::CopyFile:
      return OnCopyFile(n);
    case CabNotificationKind::CloseFileInfo:
      return OnCloseFile(n);
    // SafeStoredName alone would accept "sub/set2.cab", hence the two separator searches;
    // "set2.cab" passes them.
    case CabNotificationKind::NextCabinet:
      // A failed attempt would be asked again for ever; a next cabinet's
      // name is outside input and may not leave the cabinet's folder.
      if (n->error != 0 || !SafeStoredName(n->text1) ||
          std::string_view(n->text1).find('/') != std::string_view::npos ||
          std::string_view(n->text1).find('\\') != std::string_view::npos) {
        return -1;
      }
      return 0;
    case CabNotificationKind::Enumerate:
      // With folderIndex 8, each finished file moves the bar by one eighth, so two files show 25%.
      // Zero keeps the 0..100 range.
      if (n->folderIndex != 0 && g_pProgressDlg != nullptr) {
        g_pProgressDlg->SetRange(0, n->folderIndex);
        g_pProgressDlg->SetStep(1);
        g_pProgressDlg->SetPos(0);
      }
      return 0;
  }
  return 0;
}

int ExtractCabinet(const char* cabinet_path, const char* target_dir) {
  size_t target_length = std::strlen(target_dir);
  if (target_length >= kMaxPath) return 0;
  std::memcpy(g_szTargetDir, target_dir, target_length + 1);

  CabErrorRecord error{};
  CabContext* context = CabCreate(CabAlloc, CabFree, CabOpen, CabRead, CabWrite, CabClose,
                                  CabSeek, 1, &error);
  if (context == nullptr) return 0;
  int handle = CabOpen(cabinet_path, O_RDONLY, 0);
  if (handle == -1) {
    CabDestroy(context);
    return 0;
  }
  CabCabinetInfo info{};
  bool is_cabinet = CabIsCabinet(context, handle, &info);
  CabClose(handle);
  std::string_view path(cabinet_path);
  std::string folder(DirectoryPart(path));
  std::string name(FileNamePart(path));
  if (!is_cabinet || folder.size() >= kMaxPath || name.size() >= kMaxPath) {
    CabDestroy(context);
    return 0;
  }

  // Made only after the cabinet has passed its checks, so a file that is no cabinet leaves the
  // target folder untouched.
  std::unique_ptr<Staging> staging = Staging::Create(g_szTargetDir);
  if (staging == nullptr) {
    CabDestroy(context);
    return 0;
  }
  // Set only while CabCopy runs and cleared before the object can go away; outside that time the
  // callbacks refuse files.
  g_staging = staging.get();
  bool copied = CabCopy(context, name.c_str(), folder.c_str(), 0, OnCabinetNotify, nullptr, nullptr);
  g_staging = nullptr;
  bool destroyed = CabDestroy(context);
  if (!copied || !destroyed) return 0;
  // On return the Staging destructor deletes its folder: the replaced old files after a success,
  // the unplaced new ones after a failure.
  return staging->Commit() ? 1 : 0;
}

}  // namespace kv::updater
