// CProgressDlg: PackSetup's progress window (template 100): a caption, a
// status line, a bar and a percentage text. Modeless, but it cannot be
// closed by the user: Enter, Escape and the close box leave it open. Window
// events are handled only inside SetPos and StepIt, which never wait.
//
// Thread safety: single-threaded, the program's one thread.
#pragma once

#include <string_view>

#include "platform/ui/afx_dialog.h"
#include "updater/resources.h"

namespace kv::updater {

class CProgressDlg : public kv::ui::CDialog {
 public:
  // caption_id 0 means IDS_CAPTION.
  explicit CProgressDlg(unsigned caption_id = 0);
  ~CProgressDlg() override;  // destroys a window that still exists

  // Creates the window from template 100. The owner is parent, else the
  // application's main window unless that is this dialog or has no window;
  // an enabled owner is disabled while the dialog exists.
  bool Create(kv::ui::CWnd* parent = nullptr);
  // Re-enables the owner, then destroys the window.
  bool DestroyWindow() override;

  void SetStatus(std::string_view text);
  // Ranges are 16-bit, as the bar's; the percentage is 0 for equal ends.
  void SetRange(int lower, int upper);
  void SetStep(int step);
  int SetPos(int position);  // returns the previous position
  int StepIt();              // returns the previous position

  // The percentage text for position p in lower..upper: "42%", wrapping
  // past the upper end except at exactly 100.
  static std::string PercentText(int p, int lower, int upper);

  kv::ui::CProgressCtrl m_Progress;
  unsigned m_nCaptionId;
  int m_nLower = 0;
  int m_nUpper = 100;
  int m_nStep = 10;
  int m_bCancel = 0;
  int m_bOwnerDisabled = 0;

 protected:
  void DoDataExchange(kv::ui::CDataExchange* exchange) override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void ReEnableOwner();
  void UpdatePercent(int position);
};

}  // namespace kv::updater
