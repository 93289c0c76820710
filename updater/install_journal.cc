#include "updater/install_journal.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cabinet/posix/output_file.h"
#include "cabinet/stored_name.h"
#include "updater/os_error.h"

namespace kv::updater {
namespace {

constexpr char kJournalName[] = "journal";
constexpr char kJournalHeader[] = "PackSetup journal 1\n";

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Where the file that a staged file replaces is kept until the end.
std::string BackupOf(const std::string& staging, const JournalEntry& entry) {
  return staging + "old-" + entry.staged;
}

// A target is moved only where the stored name led at extraction: through
// real folders, never through a link that appeared since.
bool TargetReachable(const std::string& target_dir, const JournalEntry& e, std::string* error) {
  int folder = cab::OpenFolderOf(target_dir, e.relative, false);
  if (folder >= 0) {
    close(folder);
    return true;
  }
  *error = OsError("a folder of", target_dir + e.relative);
  return false;
}

bool Move(const std::string& from, const std::string& to, std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *error = OsError("rename", from + " to " + to + ",");
  return false;
}

// One entry forward: the old file aside (if any), the staged file in. A
// staged file that is gone has been moved in already.
bool Forward(const std::string& staging, const std::string& target_dir, const JournalEntry& e,
             std::string* error) {
  std::string staged = staging + e.staged, target = target_dir + e.relative;
  if (!Exists(staged)) return true;
  if (!TargetReachable(target_dir, e, error)) return false;
  std::string backup = BackupOf(staging, e);
  if (Exists(target) && !Exists(backup) && !Move(target, backup, error)) return false;
  return Move(staged, target, error);
}

// One entry back: the new file out again (if it went in), the old one back.
bool Back(const std::string& staging, const std::string& target_dir, const JournalEntry& e,
          std::string* error) {
  std::string staged = staging + e.staged, target = target_dir + e.relative;
  bool moved_in = !Exists(staged), moved_aside = Exists(BackupOf(staging, e));
  if (!moved_in && !moved_aside) return true;
  if (!TargetReachable(target_dir, e, error)) return false;
  if (moved_in && Exists(target) && !Move(target, staged, error)) return false;
  return !moved_aside || Move(BackupOf(staging, e), target, error);
}

}  // namespace

bool WriteJournal(const std::string& staging, const std::vector<JournalEntry>& entries,
                  std::string* error) {
  std::string text = kJournalHeader;
  for (const JournalEntry& entry : entries) {
    text += entry.staged;
    text.push_back('\0');
    text += entry.relative;
    text.push_back('\0');
  }
  // Written whole under another name, then renamed: a journal is complete
  // or absent.
  std::string draft = staging + kJournalName + ".draft";
  int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool written = fd >= 0 &&
                 write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                 fsync(fd) == 0;
  if (!written) *error = OsError("write", draft);
  if (fd >= 0 && close(fd) != 0 && written) {
    *error = OsError("close", draft);
    written = false;
  }
  if (!written) return false;
  if (!Move(draft, staging + kJournalName, error)) return false;
  int dir = open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

std::optional<std::vector<JournalEntry>> ReadJournal(const std::string& staging) {
  int fd = open((staging + kJournalName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  const size_t header = sizeof kJournalHeader - 1;
  if (n < 0 || text.compare(0, header, kJournalHeader) != 0) return std::nullopt;
  std::vector<JournalEntry> entries;
  size_t at = header;
  while (at < text.size()) {
    size_t staged_end = text.find('\0', at);
    size_t relative_end =
        staged_end == std::string::npos ? staged_end : text.find('\0', staged_end + 1);
    if (relative_end == std::string::npos) return std::nullopt;
    JournalEntry entry{text.substr(at, staged_end - at),
                       text.substr(staged_end + 1, relative_end - staged_end - 1)};
    // Only plain names inside the staging folder and safe targets.
    if (entry.staged.empty() || entry.staged.find('/') != std::string::npos ||
        cab::StoredNameToPath(entry.relative) != entry.relative) {
      return std::nullopt;
    }
    entries.push_back(std::move(entry));
    at = relative_end + 1;
  }
  return entries;
}

bool FinishJournal(const std::string& staging, const std::string& target_dir,
                   const std::vector<JournalEntry>& entries, bool* installed, std::string* error) {
  *installed = true;
  for (const JournalEntry& entry : entries) {
    if (!Forward(staging, target_dir, entry, error)) {
      *installed = false;
      break;
    }
  }
  if (*installed) return true;
  std::string undo_error;
  bool undone = true;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    undone = Back(staging, target_dir, *it, &undo_error) && undone;
  }
  if (!undone) *error += "; undoing: " + undo_error;
  return undone;
}

}  // namespace kv::updater
