/*
 * Stages files for one target folder and puts them in place together. Create picks one of two
 * modes, and tree_ records the choice: a mirror tree beside the target that is swapped in, or
 * numbered files inside it that are installed through a journal. The caller asks Add for a path,
 * writes the file there, and calls Commit once all are written. entries_ pairs each staged name
 * with its final one for the journal; in mirror mode Commit only checks that it is not empty.
 */
#include "updater/staging.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/folder_exchange.h"
#include "updater/os_error.h"
#include "updater/path_rules.h"

namespace kv::updater {
namespace {

constexpr char kTreeName[] = "tree";

std::string WithoutSlash(const std::string& folder) {
  return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

// Writes the staged data to disk, so that what the commit puts in place
// holds its bytes also after a crash of the machine.
void SyncFileSystemOf(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  syncfs(fd);
  close(fd);
}

}  // namespace

std::unique_ptr<Staging> Staging::Create(const std::string& target_dir, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  char* resolved = realpath(target_dir.c_str(), nullptr);
  if (resolved == nullptr) {
    *error = OsError("resolve", target_dir);
    return nullptr;
  }
  std::string real = resolved;
  free(resolved);

  std::string exchange_error;
  if (CanExchange(real)) {
    const std::string parent(DirectoryPart(real));
    std::unique_ptr<StagingFolder> folder = StagingFolder::Create(parent, real, &exchange_error);
    if (folder != nullptr) {
      std::string tree = folder->path() + kTreeName;
      if (MirrorFolder(real, tree, &exchange_error)) {
        return std::unique_ptr<Staging>(new Staging(real + "/", std::move(folder), tree + "/"));
      }
      // Whatever was mirrored is dropped, and control falls through to the journaled mode below.
      // exchange_error is kept, so a second failure reports both reasons.
      folder->Remove();
    }
  } else {
    exchange_error = real + " cannot be exchanged";
  }
  std::string inside = real == "/" ? real : real + "/";
  std::string journal_error;
  std::unique_ptr<StagingFolder> folder = StagingFolder::Create(inside, real, &journal_error);
  if (folder == nullptr) {
    *error = exchange_error + "; " + journal_error;
    return nullptr;
  }
  return std::unique_ptr<Staging>(new Staging(inside, std::move(folder), ""));
}

Staging::~Staging() {
  if (!journal_pending_) folder_->Remove();
}

std::string Staging::Add(const std::string& relative) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->relative == relative) {
      // A journaled file has its own number, so the earlier one would stay behind; in mirror mode
      // both share one path, cleared below.
      if (!exchanges()) unlink((folder_->path() + it->staged).c_str());
      entries_.erase(it);
      break;
    }
  }
  std::string path;
  if (exchanges()) {
    path = tree_ + relative;
    // The mirror's entry is a link to the installed file: writing through
    // it would change the installed file.
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) unlink(path.c_str());
    entries_.push_back({relative, relative});
  } else {
    // Numbers keep the staged names flat: "sub/a.txt" may become "new-1", so no sub-folder is
    // needed here.
    std::string staged = "new-" + std::to_string(next_number_++);
    path = folder_->path() + staged;
    entries_.push_back({staged, relative});
  }
  return path;
}

bool Staging::Commit() {
  error_.clear();
  if (entries_.empty()) return true;
  SyncFileSystemOf(folder_->path());
  return exchanges() ? CommitByExchange() : CommitByJournal();
}

bool Staging::CommitByExchange() {
  if (!ExchangeFolders(WithoutSlash(tree_), WithoutSlash(real_dir_), &error_)) return false;
  // The staging folder now holds the old tree; the destructor removes it.
  return true;
}

bool Staging::CommitByJournal() {
  if (!WriteJournal(folder_->path(), entries_, &error_)) return false;
  bool installed = false;
  // The return value decides whether the destructor keeps the folder with its journal; installed
  // alone is what the caller is told.
  journal_pending_ = !FinishJournal(folder_->path(), real_dir_, entries_, &installed, &error_);
  return installed;
}

}  // namespace kv::updater
