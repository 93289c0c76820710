// PackSetup's resources: its string table and its dialog template, and the
// ids under which the program uses them.
#pragma once

#include "platform/ui/afx_app.h"

namespace kv::updater {

constexpr unsigned IDS_CAPTION = 101;          // progress dialog caption
constexpr unsigned IDS_COPYING = 102;          // status while a file is written; %s = name
constexpr unsigned IDS_DONE = 103;             // closing message
constexpr unsigned IDS_PREPARING = 104;        // first status line
constexpr unsigned IDS_EXTRACT_FAILED = 105;   // extraction failed
constexpr unsigned IDS_NOT_INSTALLED = 106;    // a check failed
constexpr unsigned IDS_APP_TITLE = kv::ui::AFX_IDS_APP_TITLE;

constexpr unsigned IDD_PROGRESS = 100;
constexpr int IDC_STATUS = 1000;
constexpr int IDC_PROGRESS = 1001;
constexpr int IDC_PERCENT = 1002;

// The table handed to kv::ui::AfxSetResources.
const kv::ui::Resources& PackSetupResources();

}  // namespace kv::updater
