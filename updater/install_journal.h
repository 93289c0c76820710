// The journaled commit, for an add-on folder that cannot be exchanged as a
// whole (a mount point, or a folder whose parent is not writable). The
// staged files lie in a staging folder inside the add-on folder; once all
// are written, a journal listing them is made durable in that staging
// folder, then each replaced file is moved aside into the staging folder
// and its staged file moved into place. A process killed meanwhile leaves
// the journal, and the next start finishes the commit (or, when a move
// fails, undoes it) before anything else. Every step can be redone, so a
// kill during that finishing is finished by the start after.
//
// Thread safety: stateless; nothing else may change the folders meanwhile.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv::updater {

struct JournalEntry {
  std::string staged;    // file name inside the staging folder
  std::string relative;  // target path inside the add-on folder
};

// Makes the journal of entries durable in staging (a folder ending with
// '/'). False, with *error naming the step, when it cannot.
bool WriteJournal(const std::string& staging, const std::vector<JournalEntry>& entries,
                  std::string* error);

// The journal in staging; nullopt when there is none or it is not ours.
std::optional<std::vector<JournalEntry>> ReadJournal(const std::string& staging);

// Finishes the journaled commit from whatever point it had reached: moves
// every staged file not yet in place into target_dir (ending with '/');
// when a move fails, moves everything back as it was. True when the folder
// is wholly new or, after a failure, wholly old again (*error names the
// failure then); false only when even the undoing failed, and the journal
// is to be finished by a later start.
bool FinishJournal(const std::string& staging, const std::string& target_dir,
                   const std::vector<JournalEntry>& entries, bool* installed, std::string* error);

}  // namespace kv::updater
