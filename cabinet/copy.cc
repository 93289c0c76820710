// The CabCopy run: file records, the caller's decisions, and writing files.
#include <cstring>

#include "cabinet/engine_internal.h"

namespace cab {
namespace {

constexpr uint16_t kRunAfterExtraction = 0x40;

bool IsContinuedFromPrevious(uint16_t folder) {
  return folder == kContinuedFromPrevious || folder == kContinuedBoth;
}

bool IsContinuedToNext(uint16_t folder) {
  return folder == kContinuedToNext || folder == kContinuedBoth;
}

void PrepareFileNotification(CabContext* c) {
  c->notification = CabNotification{};
  c->notification.userData = c->user_data;
  c->notification.name = c->file.szName;
  c->notification.size = c->file.cbFile;
  c->notification.previousCabinet = c->previous_cabinet;
  c->notification.previousDisk = c->previous_disk;
  c->notification.date = c->file.date;
  c->notification.time = c->file.time;
  c->notification.attributes = c->file.attribs;
  c->notification.folderIndex = c->file.iFolder;
}

// Sends Enumerate and takes the caller's count and position.
bool Enumerate(CabContext* c) {
  long position = Seek(c, c->entries, 0, kCabSeekCurrent);
  if (position < 0) return Fail(c, CabError::CorruptCabinet);
  c->notification = CabNotification{};
  c->notification.userData = c->user_data;
  c->notification.position = int32_t(position);
  c->notification.setId = c->header.setID;
  c->notification.filesRemaining = c->files_remaining;
  if (Notify(c, CabNotificationKind::Enumerate) == -1) return Fail(c, CabError::UserAbort);
  c->files_remaining = c->notification.filesRemaining;
  if (c->files_remaining != 0 &&
      Seek(c, c->entries, long(c->notification.position), kCabSeekSet) < 0) {
    return Fail(c, CabError::UserAbort);
  }
  return true;
}

// Writes the file's bytes, block by block, to c->output.
bool WriteFileData(CabContext* c) {
  const uint32_t start = c->file.uoffFolderStart;
  const uint32_t size = c->file.cbFile;
  if (c->current_folder != kNoFolder && c->block_start > start && !c->continuation) {
    c->current_folder = kNoFolder;  // behind the current block: restart the folder
  }
  if (!SelectFolder(c, c->file.iFolder)) return false;
  // In continuation mode the folder cannot be restarted.
  if (c->block_start > start) return Fail(c, CabError::CorruptCabinet);
  while (uint64_t(c->block_start) + c->block.cbUncomp <= start) {
    if (!FetchNextBlock(c)) return false;
  }
  uint64_t position = start;
  uint64_t left = size;
  for (;;) {
    uint32_t offset = uint32_t(position - c->block_start);
    uint32_t in_block = c->block.cbUncomp - offset;
    uint32_t n = left < in_block ? uint32_t(left) : in_block;
    if (n != 0 && Write(c, c->output, c->output_buffer + offset, n) != int(n)) {
      return Fail(c, CabError::TargetFileFailed);
    }
    position += n;
    left -= n;
    if (left == 0) return true;
    if (!FetchNextBlock(c)) return false;
  }
}

bool ExtractFile(CabContext* c, int handle) {
  c->output = handle;
  // Moving to the next cabinet reads records over c->file; keep this one.
  const FileRecord file = c->file;
  bool written = file.cbFile == 0 || WriteFileData(c);
  c->file = file;
  if (!written) {
    Close(c, c->output);
    c->output = -1;
    return false;
  }
  c->notification = CabNotification{};
  c->notification.userData = c->user_data;
  c->notification.name = c->file.szName;
  c->notification.handle = c->output;
  c->notification.date = c->file.date;
  c->notification.time = c->file.time;
  c->notification.attributes = uint16_t(c->file.attribs & ~kRunAfterExtraction);
  c->notification.runAfterExtraction = (c->file.attribs & kRunAfterExtraction) != 0;
  c->notification.folderIndex = c->file.iFolder;
  int answer = Notify(c, CabNotificationKind::CloseFileInfo);
  int output = c->output;
  c->output = -1;
  if (answer == -1) {
    Close(c, output);
    return Fail(c, CabError::UserAbort);
  }
  return answer != 0 || Fail(c, CabError::TargetFileFailed);
}

// Handles one file record; false fails the run.
bool ProcessRecord(CabContext* c) {
  if (!ReadFileRecord(c)) return false;
  const uint16_t folder = c->file.iFolder;
  if (IsContinuedFromPrevious(folder)) {
    if (!c->continuation) {
      PrepareFileNotification(c);
      return Notify(c, CabNotificationKind::PartialFile) != -1 || Fail(c, CabError::UserAbort);
    }
  } else if (c->continuation) {
    c->files_remaining = 0;  // the continued files are done; the rest is another run's
    return true;
  }
  PrepareFileNotification(c);
  int answer = Notify(c, CabNotificationKind::CopyFile);
  if (answer == -1) return Fail(c, CabError::UserAbort);
  // Since 0 means skip, a file handle of 0 cannot be used for output.
  if (answer == 0) {
    if (IsContinuedToNext(folder)) ++c->skipped_continued;
    return true;
  }
  return ExtractFile(c, answer);
}

bool Run(CabContext* c, const char* name) {
  if (!OpenCabinet(c, name, 0, kNoIndex)) return false;
  c->continuation = false;
  c->current_folder = kNoFolder;
  if (!Enumerate(c)) return false;
  while (c->files_remaining > 0) {
    // Counted down before the record is handled, so that ProcessRecord can end the run by setting
    // the count to 0. The Enumerate that follows at 0 may raise it again, and the loop then goes
    // on.
    --c->files_remaining;
    if (!ProcessRecord(c)) return false;
    if (c->files_remaining == 0 && !Enumerate(c)) return false;
  }
  return true;
}

}  // namespace
}  // namespace cab

bool CabCopy(CabContext* context, const char* cabinetName, const char* cabinetFolder,
             CabNotifyFn notify, CabDecryptFn decrypt, void* userData) {
  CabContext* c = context;
  c->notify = notify;
  c->decrypt = decrypt;
  c->user_data = userData;
  c->skipped_continued = 0;
  c->continuation = false;
  c->current_folder = cab::kNoFolder;
  size_t folder_length = strnlen(cabinetFolder, cab::kTextBuffer);
  bool ok;
  if (folder_length >= cab::kTextBuffer) {
    ok = cab::Fail(c, CabError::CabinetNotFound);
  } else {
    std::memcpy(c->folder, cabinetFolder, folder_length + 1);
    ok = cab::Run(c, cabinetName);
  }
  if (!cab::CloseCabinet(c) && ok) ok = cab::Fail(c, CabError::CorruptCabinet);
  return ok;
}
