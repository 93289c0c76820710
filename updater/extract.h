// The extraction driver: runs the cabinet engine over one cabinet and
// writes every file it holds into the target folder, showing progress in
// g_pProgressDlg (when set). The update is all-or-nothing: files are staged
// inside the target folder and moved into place only after the whole
// cabinet was extracted; on failure the folder keeps its old contents.
// Stored names that are absolute, start with a drive letter or climb out
// with ".." fail the extraction; backslashes separate folders; no folder is
// created and no link in the target folder is followed.
//
// Thread safety: single-threaded; one extraction at a time per process.
#pragma once

#include "cabinet/cabinet.h"

namespace kv::updater {

// Extracts cabinet_path into target_dir (which ends with '/'). Returns 1
// when every file was extracted and installed, 0 otherwise.
int ExtractCabinet(const char* cabinet_path, const char* target_dir);

// The engine's notification callback (see cabinet/cabinet.h for answers).
int OnCabinetNotify(CabNotificationKind kind, CabNotification* notification);

}  // namespace kv::updater
