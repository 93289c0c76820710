#include "updater/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "cabinet/cabinet.h"
#include "cabinet/posix/output_file.h"
#include "cabinet/posix/posix_io.h"
#include "cabinet/stored_name.h"
#include "platform/ui/afx_app.h"
#include "updater/path_rules.h"
#include "updater/progress_dlg.h"
#include "updater/staging.h"

namespace kv::updater {
namespace {

// The target folder fits a buffer of 260 bytes; an output path may have at
// most 255 characters (a 256-byte path buffer with its terminator).
constexpr size_t kMaxPath = 260;
constexpr size_t kMaxOutputPath = 255;
constexpr uint16_t kAttributeMask = 0x27;

std::string FormatCopying(const char* stored_name) {
  std::string text = kv::ui::AfxLoadString(IDS_COPYING);
  // Replaces the first "%s" as plain text instead of formatting, so a '%' in the stored name has
  // no effect.
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, stored_name);
  return text;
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

// One extraction: the target folder, the dialog, the staging area and the
// file being written. The engine's user data in every notification.
class ExtractionRun {
 public:
  ExtractionRun(const char* target_dir, CProgressDlg* progress_dlg, Staging* staging)
      : pProgressDlg(progress_dlg), staging_(staging) {
    std::strncpy(szTargetDir, target_dir, kMaxPath - 1);
  }
  ~ExtractionRun() { cab::DiscardOutputFile(&output_); }

  static int OnCabinetNotify(CabNotificationKind kind, CabNotification* n) {
    return static_cast<ExtractionRun*>(n->userData)->Notify(kind, n);
  }

 private:
  int Notify(CabNotificationKind kind, CabNotification* n) {
    switch (kind) {
      case CabNotificationKind::CabinetInfo:
        if (pProgressDlg != nullptr) {
          pProgressDlg->SetRange(0, 100);
          pProgressDlg->SetPos(0);
        }
        return 0;
      case CabNotificationKind::PartialFile:
        return 0;
      case CabNotificationKind::CopyFile:
        return OnCopyFile(n);
      case CabNotificationKind::CloseFileInfo:
        return OnCloseFile(n);
      case CabNotificationKind::NextCabinet:
        // A failed attempt would be asked again for ever; a next cabinet's
        // name is outside input and may not leave the cabinet's folder.
        return n->error == 0 && cab::IsPlainFileName(n->nextCabinet) ? 0 : -1;
      case CabNotificationKind::Enumerate:
        if (n->filesRemaining != 0 && pProgressDlg != nullptr) {
          pProgressDlg->SetRange(0, n->filesRemaining);
          pProgressDlg->SetStep(1);
          pProgressDlg->SetPos(0);
        }
        return 0;
    }
    return 0;
  }

  int OnCopyFile(CabNotification* n) {
    std::optional<std::string> relative = cab::StoredNameToPath(n->name);
    if (!relative || std::strlen(szTargetDir) + relative->size() > kMaxOutputPath) return -1;
    if (pProgressDlg != nullptr) pProgressDlg->SetStatus(FormatCopying(n->name));
    int folder = cab::OpenFolderOf(szTargetDir, *relative, false);
    if (folder < 0) return -1;
    close(folder);
    if (TargetIsLocked(szTargetDir + *relative)) return -1;
    const std::string staged = staging_->Add(*relative);
    const int staging_folder = open(std::string(DirectoryPart(staged)).c_str(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (staging_folder < 0 || !cab::CreateOutputFile(staging_folder, FileNamePart(staged), &output_)) {
      return -1;
    }
    return output_.handle;
  }

  int OnCloseFile(CabNotification* n) {
    // The engine's handle is the one CopyFile gave; the staged file is
    // named and timed before it is moved into place.
    const bool finished =
        cab::FinishOutputFile(&output_, n->date, n->time, uint16_t(n->attributes & kAttributeMask));
    if (!finished) return 0;  // the handle is closed: the engine fails the file
    if (pProgressDlg != nullptr) pProgressDlg->StepIt();
    return 1;
  }

  char szTargetDir[kMaxPath] = {};  // ends with a separator
  CProgressDlg* pProgressDlg;       // not owned; may be null
  Staging* staging_;
  cab::OutputFile output_;  // the file being written
};

}  // namespace

bool ExtractCabinet(const char* cabinet_path, const char* target_dir, CProgressDlg* progress_dlg) {
  if (std::strlen(target_dir) >= kMaxPath) return false;
  std::string_view path(cabinet_path);
  const std::string folder(DirectoryPart(path));
  const std::string name(FileNamePart(path));
  if (folder.size() >= kMaxPath || name.size() >= kMaxPath) return false;

  const CabIo* io = cab::PosixIo();
  CabErrorRecord error{};
  CabContext* context = CabCreate(io, &error);
  if (context == nullptr) return false;
  const int handle = io->open(io->user, cabinet_path, O_RDONLY, 0);
  CabCabinetInfo info{};
  const bool is_cabinet = handle != -1 && CabIsCabinet(context, handle, &info);
  if (handle != -1) io->close(io->user, handle);
  std::unique_ptr<Staging> staging = is_cabinet ? Staging::Create(target_dir) : nullptr;
  if (staging == nullptr) {
    CabDestroy(context);
    return false;
  }
  bool copied;
  {
    ExtractionRun run(target_dir, progress_dlg, staging.get());
    copied = CabCopy(context, name.c_str(), folder.c_str(), ExtractionRun::OnCabinetNotify, nullptr,
                     &run);
  }
  const bool destroyed = CabDestroy(context);
  return copied && destroyed && staging->Commit();
}

}  // namespace kv::updater
