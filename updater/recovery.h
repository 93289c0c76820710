// What PackSetup does first at every start, before it reads the add-on
// folder: it finishes a journaled commit that an earlier run left
// unfinished, then removes the staging folders that earlier runs left,
// recognised by their marker (never by name alone) and only when no live
// run holds them.
//
// Thread safety: single-threaded, at program start.
#pragma once

#include <string>

namespace kv::updater {

// Recovers the add-on folder target_dir (ending with '/'; links are
// resolved) and cleans it and its parent. Anything that cannot be finished
// or removed is left for the next start.
void RecoverEarlierRuns(const std::string& target_dir);

}  // namespace kv::updater
