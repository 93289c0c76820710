// The extraction driver: runs the cabinet engine over one cabinet (and the
// rest of its set) and writes every file it holds into the target folder,
// showing progress in a progress dialog when one is given.
//
// The update is all-or-nothing, also when the process is killed (see
// staging.h): files are staged and installed only after the whole cabinet
// was extracted; on failure the folder keeps its old contents. Stored names follow
// cab::StoredNameToPath; a name that is refused there fails the extraction.
// No folder is created, and no link in the target folder is followed: a link
// in place of a folder fails the extraction, a link at a file's name is
// replaced. A next cabinet must be a plain file name beside the first one.
//
// Thread safety: every call is a run of its own; a dialog serves one thread.
#pragma once

namespace kv::updater {

class CProgressDlg;

// Extracts cabinet_path into target_dir (which ends with '/'), showing
// progress in progress_dlg unless it is null. True when every file was
// extracted and installed.
bool ExtractCabinet(const char* cabinet_path, const char* target_dir, CProgressDlg* progress_dlg);

}  // namespace kv::updater
