#include "updater/recovery.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "updater/install_journal.h"
#include "updater/path_rules.h"
#include "updater/staging_folder.h"

namespace kv::updater {
namespace {

// The staging folders earlier runs may have left in folder (ending with
// '/'): its sub-folders (not links) whose names carry the prefix.
std::vector<std::string> CandidatesIn(const std::string& folder) {
  std::vector<std::string> found;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, kStagingPrefix, std::strlen(kStagingPrefix)) != 0) continue;
    std::string path = folder + entry->d_name;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) found.push_back(path + "/");
  }
  closedir(dir);
  return found;
}

// Removes the abandoned staging folders in folder. With finish_journals, a
// journal found in one is first finished into folder, where it was made;
// journals are honoured only inside the add-on folder, never beside it,
// where no run writes one.
void CleanFolder(const std::string& folder, bool finish_journals) {
  for (const std::string& path : CandidatesIn(folder)) {
    std::unique_ptr<StagingFolder> abandoned = ClaimAbandoned(path);
    if (abandoned == nullptr) {
      // A run killed between making the folder and writing its marker
      // leaves it empty; removing an empty folder loses nothing.
      rmdir(path.c_str());
      continue;
    }
    std::optional<std::vector<JournalEntry>> journal;
    if (finish_journals && (journal = ReadJournal(path))) {
      bool installed = false;
      std::string error;
      if (!FinishJournal(path, folder, *journal, &installed, &error)) continue;
    }
    abandoned->Remove();
  }
}

}  // namespace

void RecoverEarlierRuns(const std::string& target_dir) {
  char* resolved = realpath(target_dir.c_str(), nullptr);
  if (resolved == nullptr) return;
  std::string real = resolved;
  free(resolved);
  if (real == "/") {
    CleanFolder(real, true);
    return;
  }
  // Journals inside the folder first, then what the exchange leaves beside it.
  CleanFolder(real + "/", true);
  CleanFolder(std::string(DirectoryPart(real)), false);
}

}  // namespace kv::updater
