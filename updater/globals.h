// The two program-wide variables through which the application hands the
// extraction callbacks, which get no context of their own, the dialog and
// the target folder.
#pragma once

#include <cstddef>

namespace kv::updater {

class CProgressDlg;

constexpr size_t kMaxPath = 260;

// The progress dialog while it exists, else null (not owned).
extern CProgressDlg* g_pProgressDlg;
// The target folder, ending with a separator, zero-terminated.
extern char g_szTargetDir[kMaxPath];

}  // namespace kv::updater
