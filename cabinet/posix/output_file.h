// Creating the files an extraction writes, for every program that extracts:
// no existing file, folder or link is ever opened for writing or followed.
//
// A file is written under a fresh temporary name in its folder and renamed
// over its own name only when finished, so a file or a link already at that
// name is replaced, never written through. The folders of a stored name are
// walked one by one without following links, so a link in place of a folder
// is refused. Errors are reported through errno.
//
// Thread safety: an OutputFile serves one thread; distinct ones are
// independent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cab {

// Opens the folder of `relative` (a StoredNameToPath result: the folders
// before its last '/') under `root`, following no link on the way. Missing
// folders are made when `create`; otherwise they fail with ENOENT. A link or
// a file in place of a folder fails (ELOOP or ENOTDIR). The descriptor, owned
// by the caller, or -1.
int OpenFolderOf(const std::string& root, std::string_view relative, bool create);

struct OutputFile {
  int handle = -1;  // write the file's bytes here
  int folder = -1;
  std::string name;       // the file's name in folder
  std::string temporary;  // the name it is written under
};

// Creates the temporary file for `name` in `folder`, which *file takes over
// (it is closed by FinishOutputFile or DiscardOutputFile, also on failure).
// False, with nothing left behind, when the file cannot be made.
bool CreateOutputFile(int folder, std::string_view name, OutputFile* file);

// Gives the written file the stored date and time as its modification time
// (unless they are not a valid DOS date and time) and, for the read-only
// attribute 0x01, no write permission; closes file->handle and renames the
// file over its name. False, with the temporary file removed, when closing
// or renaming fails.
bool FinishOutputFile(OutputFile* file, uint16_t date, uint16_t time, uint16_t attributes);

// Removes the temporary file of a file that will not be finished. The
// handle is not closed: after a failed run the engine has closed it.
void DiscardOutputFile(OutputFile* file);

}  // namespace cab
