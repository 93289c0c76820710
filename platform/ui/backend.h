// UI back ends: the windows and message boxes of the class library
// (afx_app.h, afx_dialog.h) drawn by GTK 3 when a display is available, or
// written to the console otherwise.
//
// The back end is chosen once, at first use: KV_UI=gtk or KV_UI=console
// forces one; otherwise GTK when it can open a display, the console when it
// cannot. Tests may install their own back end with SetBackend.
//
// Thread safety: single-threaded; everything is called from the program's
// one UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/dialog_template.h"

namespace kv::ui {

// Commands a window reports to its listener while its messages are pumped.
constexpr int kCommandOk = 1;      // Enter
constexpr int kCommandCancel = 2;  // Escape or the close box

class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void OnCommand(int command) = 0;
};

// One visible window made from a dialog template. It never closes itself:
// Enter, Escape and the close box only reach the listener as commands.
class DialogWindow {
 public:
  virtual ~DialogWindow() = default;  // removes the window
  virtual void SetCaption(std::string_view text) = 0;
  // Texts of static controls by id; unknown ids are ignored / read as "".
  virtual void SetItemText(int id, std::string_view text) = 0;
  virtual std::string GetItemText(int id) const = 0;
  // Shows a progress bar's position within its range.
  virtual void SetProgress(int id, int lower, int upper, int position) = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;
  // Handles every event already waiting, without ever waiting for one.
  virtual void PumpMessages() = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // A visible window laid out from the template; null when it cannot be
  // made. The listener must outlive the window.
  virtual std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialog,
                                                           WindowListener* listener) = 0;
  // A message box with an OK button and an exclamation icon, owned by owner
  // (may be null); returns when the user has dismissed it.
  virtual void ShowMessageBox(DialogWindow* owner, std::string_view text,
                              std::string_view caption) = 0;
};

// The back end in use, chosen at the first call.
Backend& CurrentBackend();

// Replaces the back end (tests); null returns to choosing at next use.
void SetBackend(std::unique_ptr<Backend> backend);

// The console back end: texts of static controls on standard error as they
// change, message texts on standard output.
std::unique_ptr<Backend> MakeConsoleBackend();

// The GTK 3 back end, or null when no display can be opened.
std::unique_ptr<Backend> MakeGtkBackend();

}  // namespace kv::ui
