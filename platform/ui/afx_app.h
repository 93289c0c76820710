// The class library's application object, string resources and message
// boxes, as a dialog-based program of the original system uses them.
//
// A program defines one global CWinApp-derived object, registers its
// resources with AfxSetResources and calls AfxWinMain from main(), which
// runs InitInstance and ends the program with ExitInstance's code when it
// returns false (there is no message loop otherwise).
//
// Thread safety: single-threaded, the program's UI thread only.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/ui/dialog_template.h"

namespace kv::ui {

class CWnd;

struct StringResource {
  unsigned id;
  const char* text;  // UTF-8, static
};

struct DialogResource {
  unsigned id;
  const DialogTemplate* dialog;  // static
};

// The program's resources; the spans must live as long as the program.
struct Resources {
  std::span<const StringResource> strings;
  std::span<const DialogResource> dialogs;
};

void AfxSetResources(const Resources& resources);

// The string with this id, or "" when the table has none.
std::string AfxLoadString(unsigned id);

// The dialog template with this id, or null.
const DialogTemplate* AfxFindDialog(unsigned id);

class CWinApp {
 public:
  // Registers this object as the program's one application object.
  CWinApp();
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // The program's work; returning false ends the program.
  virtual bool InitInstance() = 0;
  // The program's exit code.
  virtual int ExitInstance() { return 0; }

  // The main window (not owned); cleared when that window is destroyed.
  CWnd* m_pMainWnd = nullptr;
};

// The application object, or null before it is constructed.
CWinApp* AfxGetApp();

// Runs the application object: InitInstance, then ExitInstance. Returns
// the exit code.
int AfxWinMain();

// Message box flags; AfxMessageBox shows OK with the exclamation icon.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr int IDOK = 1;

// Shows text in a message box captioned with the application title (string
// 57344), owned by the main window when there is one. Returns IDOK.
int AfxMessageBox(std::string_view text, unsigned type = MB_OK | MB_ICONEXCLAMATION);
int AfxMessageBox(unsigned string_id, unsigned type = MB_OK | MB_ICONEXCLAMATION);

// The id of the application title in the string table.
constexpr unsigned AFX_IDS_APP_TITLE = 57344;

}  // namespace kv::ui
