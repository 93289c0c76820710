// All-or-nothing installation of extracted files. Files are written into a
// private staging folder inside the target folder and moved into place only
// by Commit, after the whole cabinet has been extracted; Commit puts back
// what it had replaced if a move fails, and the destructor removes the
// staging folder with whatever is left in it. The target folder therefore
// holds either all new files or its old contents.
//
// Thread safety: one object per extraction, one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kv::updater {

class Staging {
 public:
  // A staging folder in target_dir (which ends with '/'), or null when it
  // cannot be made.
  static std::unique_ptr<Staging> Create(const std::string& target_dir);
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // The path to write the file that will become target_dir + relative.
  // A later file for the same target replaces an earlier one.
  std::string Add(const std::string& relative);

  // Moves every staged file to its target (replacing, never following, an
  // existing link there). On failure restores the target folder as it was
  // and returns false.
  bool Commit();

 private:
  struct Entry {
    std::string target;
    std::string staged;
    std::string backup;  // where the replaced old file went, "" if none
    bool placed = false;
    bool backed_up = false;
  };
  Staging(std::string target_dir, std::string folder)
      : target_dir_(std::move(target_dir)), folder_(std::move(folder)) {}
  void RollBack();

  std::string target_dir_;
  std::string folder_;  // ends with '/'
  std::vector<Entry> entries_;
};

}  // namespace kv::updater
