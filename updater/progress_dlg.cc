/*
 * Keeps the range and step in members beside the bar control, because the percentage text is
 * computed from them. SetPos and StepIt first handle waiting window messages, then move the bar,
 * then refresh the text. Create may disable an owner window, and DestroyWindow enables it again.
 */
#include "updater/progress_dlg.h"

#include <cstdint>
#include <cstdio>

namespace kv::updater {

CProgressDlg::CProgressDlg(unsigned caption_id)
    : CDialog(IDD_PROGRESS), m_nCaptionId(caption_id != 0 ? caption_id : IDS_CAPTION) {}

CProgressDlg::~CProgressDlg() {
  if (HasWindow()) DestroyWindow();
}

bool CProgressDlg::Create(kv::ui::CWnd* parent) {
  kv::ui::CWnd* owner = parent;
  if (owner == nullptr) {
    kv::ui::CWinApp* app = kv::ui::AfxGetApp();
    owner = app != nullptr ? app->m_pMainWnd : nullptr;
  }
  // A dialog cannot own itself, and an owner without a window is no use; either case creates the
  // dialog without an owner.
  if (owner == this || (owner != nullptr && !owner->HasWindow())) owner = nullptr;
  if (owner != nullptr && owner->IsWindowEnabled()) {
    owner->EnableWindow(false);
    // Set only if this dialog did the disabling, so an owner that was already disabled stays so
    // afterwards.
    m_bOwnerDisabled = 1;
  }
  if (!CDialog::Create(IDD_PROGRESS, owner)) {
    ReEnableOwner();
    return false;
  }
  return true;
}

bool CProgressDlg::DestroyWindow() {
  ReEnableOwner();
  return CDialog::DestroyWindow();
}

void CProgressDlg::ReEnableOwner() {
  if (m_bOwnerDisabled && parent_ != nullptr) parent_->EnableWindow(true);
  m_bOwnerDisabled = 0;
}

void CProgressDlg::DoDataExchange(kv::ui::CDataExchange* exchange) {
  kv::ui::DDX_Control(exchange, IDC_PROGRESS, m_Progress);
}

bool CProgressDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Applies the values held in the members, so a range or step chosen before the window existed
  // takes effect.
  m_Progress.SetRange(m_nLower, m_nUpper);
  m_Progress.SetStep(m_nStep);
  m_Progress.SetPos(m_nLower);
  SetWindowText(kv::ui::AfxLoadString(m_nCaptionId));
  return true;
}

void CProgressDlg::OnOK() {}

void CProgressDlg::OnCancel() { m_bCancel = 1; }

void CProgressDlg::SetStatus(std::string_view text) { SetDlgItemText(IDC_STATUS, text); }

void CProgressDlg::SetRange(int lower, int upper) {
  m_nLower = lower;
  m_nUpper = upper;
  m_Progress.SetRange(lower, upper);
}

void CProgressDlg::SetStep(int step) {
  m_nStep = step;
  m_Progress.SetStep(step);
}

int CProgressDlg::SetPos(int position) {
  PumpMessages();
  int previous = m_Progress.SetPos(position);
  UpdatePercent(position);
  return previous;
}

int CProgressDlg::StepIt() {
  PumpMessages();
  int previous = m_Progress.StepIt();
  // The bar returns its position before the step, so the step is added: from 2 in 0..4 with step
  // 1, the text becomes 75%.
  UpdatePercent(previous + m_nStep);
  return previous;
}

std::string CProgressDlg::PercentText(int p, int lower, int upper) {
  int64_t percent = 0;
  // Computed in 64 bits so that the product cannot overflow. In 0..8, position 3 gives 37 and
  // position 9 gives 112, shown as 12%.
  if (upper != lower) percent = (int64_t{p} - lower) * 100 / (int64_t{upper} - lower);
  if (percent != 100) percent %= 100;
  char text[24];
  std::snprintf(text, sizeof text, "%d%c", static_cast<int>(percent), '%');
  return text;
}

void CProgressDlg::UpdatePercent(int position) {
  std::string text = PercentText(position, m_nLower, m_nUpper);
  // Writes only a changed text, which spares the window needless updates.
  if (GetDlgItemText(IDC_PERCENT) != text) SetDlgItemText(IDC_PERCENT, text);
}

}  // namespace kv::updater
