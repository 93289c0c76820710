// Replacing a whole folder at once: a mirror of the folder is built beside
// it on the same file system (its sub-folders made anew with the same
// modes, owners, extended attributes and times, every other entry a hard
// link to the same file, so unreplaced files keep their bytes, modes and
// times), the update is
// written into the mirror, and one atomic exchange of the two names puts
// it in place. A process killed at any moment leaves the folder wholly old
// or wholly new.
//
// Thread safety: stateless; nothing else may change the folders meanwhile.
#pragma once

#include <string>

namespace kv::updater {

// True when the folder at real_path (no links, no final '/') can be
// exchanged: it is not a mount point (nor "/") and lies on the same file
// system as its parent.
bool CanExchange(const std::string& real_path);

// Makes copy (which must not exist) a mirror of source as described above.
// False, with *error naming the step and path, when any entry cannot be
// mirrored faithfully; copy may then be left partly built.
bool MirrorFolder(const std::string& source, const std::string& copy, std::string* error);

// Swaps the two names atomically. False, with *error, when it fails.
bool ExchangeFolders(const std::string& a, const std::string& b, std::string* error);

}  // namespace kv::updater
