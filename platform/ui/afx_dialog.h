// The class library's windows: CWnd, CDialog (modeless, from a template)
// and CProgressCtrl, over the back end of backend.h.
//
// Thread safety: single-threaded, the program's UI thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/backend.h"

namespace kv::ui {

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Destroys the window, if any; clears the application's main-window
  // pointer when it points here. True when there was a window.
  virtual bool DestroyWindow();

  bool HasWindow() const { return window_ != nullptr; }
  bool IsWindowEnabled() const { return window_ != nullptr && window_->IsEnabled(); }
  void EnableWindow(bool enable);
  void SetWindowText(std::string_view text);
  void SetDlgItemText(int id, std::string_view text);
  std::string GetDlgItemText(int id) const;

  // The back end's window (not owned by the caller), null when none.
  DialogWindow* window() const { return window_.get(); }

 protected:
  std::unique_ptr<DialogWindow> window_;
};

// A progress bar control bound to a dialog's control by DoDataExchange. It
// keeps the bar's range, step and position as the system's control does:
// the range ends are 16-bit, a position is clamped into the range, and a
// step past the upper end wraps round to the start.
class CProgressCtrl {
 public:
  void Bind(CWnd* dialog, int id);
  void SetRange(int lower, int upper);
  void SetStep(int step);
  int SetPos(int position);  // returns the previous position
  int StepIt();              // returns the previous position
  int GetPos() const { return position_; }
  int lower() const { return lower_; }
  int upper() const { return upper_; }

 private:
  void Show();
  CWnd* dialog_ = nullptr;
  int id_ = 0;
  int lower_ = 0;
  int upper_ = 100;
  int step_ = 10;
  int position_ = 0;
};

class CDataExchange {
 public:
  explicit CDataExchange(CWnd* dialog) : dialog_(dialog) {}
  CWnd* dialog() const { return dialog_; }

 private:
  CWnd* dialog_;
};

// Binds control id of the dialog to control.
void DDX_Control(CDataExchange* exchange, int id, CProgressCtrl& control);

class CDialog : public CWnd, private WindowListener {
 public:
  explicit CDialog(unsigned template_id, CWnd* parent = nullptr)
      : template_id_(template_id), parent_(parent) {}

  // Creates the window from the template and runs OnInitDialog. False when
  // the template is missing or the window cannot be made.
  bool Create(unsigned template_id, CWnd* parent = nullptr);

  CWnd* GetParent() const { return parent_; }

 protected:
  virtual void DoDataExchange(CDataExchange*) {}
  // Binds the controls; returns true.
  virtual bool OnInitDialog();
  // Enter and Escape (or the close box) arrive here; both end a plain
  // dialog by destroying it.
  virtual void OnOK() { DestroyWindow(); }
  virtual void OnCancel() { DestroyWindow(); }
  // Handles every waiting window event without waiting.
  void PumpMessages();

  unsigned template_id_;
  CWnd* parent_;

 private:
  void OnCommand(int command) override;
};

}  // namespace kv::ui
