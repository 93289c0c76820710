// The private folders an installation works in. Each holds a marker file
// that names it as this program's and that its run keeps locked while it
// lives, so that a later run can tell an abandoned folder (marker present,
// lock free) from a live one or from someone else's folder of a similar
// name. Removal never follows a link.
//
// Thread safety: one object per installation; the functions are stateless.
#pragma once

#include <memory>
#include <string>

namespace kv::updater {

// Names of staging folders start with this.
extern const char kStagingPrefix[];

class StagingFolder {
 public:
  // A new folder "<parent>/.PackSetup-XXXXXX/" with a locked marker that
  // says it stages for target, or null (and *error says why).
  static std::unique_ptr<StagingFolder> Create(const std::string& parent,
                                               const std::string& target, std::string* error);
  // Releases the lock; the folder itself is removed only by Remove.
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // The folder's path, ending with '/'.
  const std::string& path() const { return path_; }

  // Removes the folder and everything in it, the marker last. False when
  // something could not be removed.
  bool Remove();

 private:
  friend std::unique_ptr<StagingFolder> ClaimAbandoned(const std::string& path);
  StagingFolder(std::string path, int marker_fd) : path_(std::move(path)), marker_fd_(marker_fd) {}
  std::string path_;
  int marker_fd_;
};

// Takes over path (a folder, ending with '/') when it is an abandoned
// staging folder: its marker is ours and no live run holds its lock. The
// returned object holds the lock; null otherwise.
std::unique_ptr<StagingFolder> ClaimAbandoned(const std::string& path);

// Removes name in the folder dir_fd refers to, with everything under it,
// without following links. True when it is gone.
bool RemoveTreeAt(int dir_fd, const std::string& name);

}  // namespace kv::updater
