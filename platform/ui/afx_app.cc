/*
 * Holds the program's application object and resource tables in two globals, which the lookups,
 * message boxes and AfxWinMain read. Resources must be set before InitInstance needs them; until
 * then strings load as "" and dialogs as null.
 */
#include "platform/ui/afx_app.h"

#include "platform/ui/afx_dialog.h"
#include "platform/ui/backend.h"

namespace kv::ui {
namespace {

// Initialised at compile time, so a global CWinApp in another source file can register itself
// during start-up without being overwritten.
CWinApp* g_app = nullptr;
Resources g_resources;

}  // namespace

void AfxSetResources(const Resources& resources) { g_resources = resources; }

std::string AfxLoadString(unsigned id) {
  for (const StringResource& entry : g_resources.strings) {
    if (entry.id == id) return entry.text;
  }
  return std::string();
}

const DialogTemplate* AfxFindDialog(unsigned id) {
  for (const DialogResource& entry : g_resources.dialogs) {
    if (entry.id == id) return entry.dialog;
  }
  return nullptr;
}

CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp() {
  // A later object may have taken over the registration, which must then stay.
  if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

int AfxWinMain() {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return 0;
  app->InitInstance();  // no message loop follows: the program's work is done
  return app->ExitInstance();
}

int AfxMessageBox(std::string_view text, unsigned) {
  CWnd* owner = g_app != nullptr ? g_app->m_pMainWnd : nullptr;
  CurrentBackend().ShowMessageBox(owner != nullptr ? owner->window() : nullptr, text,
                                  AfxLoadString(AFX_IDS_APP_TITLE));
  return IDOK;
}

int AfxMessageBox(unsigned string_id, unsigned type) {
  return AfxMessageBox(AfxLoadString(string_id), type);
}

}  // namespace kv::ui
