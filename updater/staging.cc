#include "updater/staging.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace kv::updater {
namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Removes the staging folder and the files in it (it holds no folders).
void RemoveFolder(const std::string& folder) {
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((folder + name).c_str());
    }
    closedir(dir);
  }
  rmdir(folder.c_str());
}

}  // namespace

std::unique_ptr<Staging> Staging::Create(const std::string& target_dir) {
  std::string pattern = target_dir + ".PackSetup-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return nullptr;
  return std::unique_ptr<Staging>(new Staging(target_dir, pattern + "/"));
}

Staging::~Staging() { RemoveFolder(folder_); }

std::string Staging::Add(const std::string& relative) {
  std::string target = target_dir_ + relative;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->target == target) {
      unlink(it->staged.c_str());
      entries_.erase(it);
      break;
    }
  }
  Entry entry;
  entry.target = target;
  entry.staged = folder_ + "new-" + std::to_string(entries_.size() + 1);
  // A number never used before, also after an erase above.
  while (Exists(entry.staged)) entry.staged += "x";
  entries_.push_back(entry);
  return entries_.back().staged;
}

bool Staging::Commit() {
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& entry = entries_[i];
    if (Exists(entry.target)) {
      entry.backup = folder_ + "old-" + std::to_string(i);
      if (rename(entry.target.c_str(), entry.backup.c_str()) != 0) {
        RollBack();
        return false;
      }
      entry.backed_up = true;
    }
    if (rename(entry.staged.c_str(), entry.target.c_str()) != 0) {
      RollBack();
      return false;
    }
    entry.placed = true;
  }
  return true;
}

void Staging::RollBack() {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->placed) rename(it->target.c_str(), it->staged.c_str());
    if (it->backed_up) rename(it->backup.c_str(), it->target.c_str());
    it->placed = it->backed_up = false;
  }
}

}  // namespace kv::updater
