/*
 * Forwards window calls to the back end's window and does nothing, or returns an empty result,
 * while there is none. Create makes the window and then runs OnInitDialog, whose data exchange
 * binds progress bars; from then on each bar pushes its state to the window at every change.
 */
#include "platform/ui/afx_dialog.h"

#include <cstdint>

#include "platform/ui/afx_app.h"

namespace kv::ui {

CWnd::~CWnd() = default;

bool CWnd::DestroyWindow() {
  if (window_ == nullptr) return false;
  window_.reset();
  // The application must not keep a main window that is gone, since message boxes use it as their
  // owner.
  if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
  }
  return true;
}

void CWnd::EnableWindow(bool enable) {
  if (window_ != nullptr) window_->SetEnabled(enable);
}

void CWnd::SetWindowText(std::string_view text) {
  if (window_ != nullptr) window_->SetCaption(text);
}

void CWnd::SetDlgItemText(int id, std::string_view text) {
  if (window_ != nullptr) window_->SetItemText(id, text);
}

std::string CWnd::GetDlgItemText(int id) const {
  return window_ != nullptr ? window_->GetItemText(id) : std::string();
}

void CProgressCtrl::Bind(CWnd* dialog, int id) {
  dialog_ = dialog;
  id_ = id;
  Show();
}

void CProgressCtrl::SetRange(int lower, int upper) {
  // The range travels as two 16-bit halves of one message parameter.
  lower_ = static_cast<uint16_t>(lower);
  upper_ = static_cast<uint16_t>(upper);
  // Clamps the old position into the new range and redraws.
  SetPos(position_);
}

void CProgressCtrl::SetStep(int step) { step_ = step; }

int CProgressCtrl::SetPos(int position) {
  int previous = position_;
  position_ = position < lower_ ? lower_ : position > upper_ ? upper_ : position;
  Show();
  return previous;
}

int CProgressCtrl::StepIt() {
  int previous = position_;
  // 64 bits keep the sum from overflowing.
  int64_t next = int64_t{position_} + step_;
  if (next > upper_) {
    // With range 0 to 100 and step 10, position 95 goes to 105 and wraps to 5, while 90 reaches
    // 100 and stays there. An empty range gives the lower end and avoids a division by zero.
    next = upper_ > lower_ ? lower_ + (next - lower_) % (upper_ - lower_) : lower_;
  }
  position_ = next < lower_ ? lower_ : static_cast<int>(next);
  Show();
  return previous;
}

void CProgressCtrl::Show() {
  if (dialog_ != nullptr && dialog_->window() != nullptr) {
    dialog_->window()->SetProgress(id_, lower_, upper_, position_);
  }
}

void DDX_Control(CDataExchange* exchange, int id, CProgressCtrl& control) {
  control.Bind(exchange->dialog(), id);
}

bool CDialog::Create(unsigned template_id, CWnd* parent) {
  const DialogTemplate* dialog = AfxFindDialog(template_id);
  if (dialog == nullptr) return false;
  template_id_ = template_id;
  parent_ = parent;
  window_ = CurrentBackend().CreateDialogWindow(*dialog, this);
  if (window_ == nullptr) return false;
  // Runs only once window_ is set, because binding a bar draws it at once.
  OnInitDialog();
  return true;
}

bool CDialog::OnInitDialog() {
  CDataExchange exchange(this);
  DoDataExchange(&exchange);
  return true;
}

void CDialog::PumpMessages() {
  if (window_ != nullptr) window_->PumpMessages();
}

void CDialog::OnCommand(int command) {
  if (command == kCommandOk) {
    OnOK();
  } else if (command == kCommandCancel) {
    OnCancel();
  }
}

}  // namespace kv::ui
