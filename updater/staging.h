// All-or-nothing installation of extracted files, also when the process is
// killed at any moment.
//
// Where the add-on folder can be exchanged (see folder_exchange.h), Create
// builds a mirror of it in a staging folder beside it, files are written
// into the mirror, and Commit swaps the mirror in with one atomic exchange,
// then removes the old tree: the folder is wholly old or wholly new at
// every moment. Otherwise (a mount point, or a parent that is not
// writable) the files are staged inside the folder and Commit is journaled
// (see install_journal.h): a killed commit is finished by the next start.
// Staging folders carry a marker; what a killed run leaves is removed by
// the next start (see recovery.h).
//
// Thread safety: one object per extraction, one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "updater/install_journal.h"
#include "updater/staging_folder.h"

namespace kv::updater {

class Staging {
 public:
  // A staging area for target_dir (ending with '/'; a link to the folder
  // is resolved, so the link keeps pointing where it pointed), or null
  // when none can be made; *error (when given) then says why.
  static std::unique_ptr<Staging> Create(const std::string& target_dir,
                                         std::string* error = nullptr);
  // Removes the staging folder with whatever it holds, except a journal
  // that could not be finished, which the next start finishes.
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // The path to write the file that will become target_dir + relative (a
  // new file: whatever stood there in the staging area is removed first).
  // A later file for the same target replaces an earlier one.
  std::string Add(const std::string& relative);

  // Installs every staged file (replacing, never following, an existing
  // link there). On failure the folder stays or becomes as it was, error()
  // names the failure and the result is false.
  bool Commit();

  // True when Commit exchanges the whole folder, false when it is journaled.
  bool exchanges() const { return !tree_.empty(); }

  // The failure of the last Commit, "" when none.
  const std::string& error() const { return error_; }

 private:
  Staging(std::string real_dir, std::unique_ptr<StagingFolder> folder, std::string tree)
      : real_dir_(std::move(real_dir)), folder_(std::move(folder)), tree_(std::move(tree)) {}
  bool CommitByExchange();
  bool CommitByJournal();

  std::string real_dir_;  // the folder with links resolved, ending with '/'
  std::unique_ptr<StagingFolder> folder_;
  std::string tree_;  // the mirror in the staging folder (ending with '/'), or ""
  std::vector<JournalEntry> entries_;
  unsigned next_number_ = 1;
  bool journal_pending_ = false;  // a written journal that could not be finished
  std::string error_;
};

}  // namespace kv::updater
