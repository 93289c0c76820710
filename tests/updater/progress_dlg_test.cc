/*
 * Checks the progress dialog without a display: calls on the dialog reach a fake back end, and the
 * tests read the result from the FakeUi it fills. Commands travel the other way, queued in the
 * FakeUi and delivered when the dialog pumps messages. The resources have to be set before a
 * dialog is created, which the fixture does for each of its tests.
 */
#include "updater/progress_dlg.h"

#include <gtest/gtest.h>

#include "tests/updater/fake_backend.h"
#include "updater/resources.h"

namespace kv::updater {
namespace {

using testing::FakeBackendGuard;
using testing::FakeUi;

class ProgressDlgTest : public ::testing::Test {
 protected:
  void SetUp() override { kv::ui::AfxSetResources(PackSetupResources()); }
  FakeUi ui_;
  // Declared after ui_ and so destroyed before it, which removes the back end while the FakeUi it
  // points to still exists.
  FakeBackendGuard guard_{&ui_};
};

TEST(PercentTextTest, Cases) {
  // Percentages are cut, not rounded: 2 of 3 gives 66%. The upper end itself gives 100%, but
  // beyond it the count starts again, so 150 of 100 gives 50% and 200 gives 0%. An empty range
  // gives 0%.
  struct Case {
    int p, lower, upper;
    const char* text;
  } cases[] = {
      {0, 0, 100, "0%"},    {42, 0, 100, "42%"},  {100, 0, 100, "100%"}, {150, 0, 100, "50%"},
      {200, 0, 100, "0%"},  {3, 0, 3, "100%"},    {2, 0, 3, "66%"},      {-5, 0, 100, "-5%"},
      {7, 7, 7, "0%"},      {1, 0, 7, "14%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CProgressDlg::PercentText(c.p, c.lower, c.upper), c.text)
        << c.p << " in " << c.lower << ".." << c.upper;
  }
}

TEST_F(ProgressDlgTest, CreatesFromTemplateWithCaptionAndInitialBar) {
  CProgressDlg dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  EXPECT_EQ(ui_.caption, "ｱｯﾌﾟﾃﾞｰﾄﾌｧｲﾙをｲﾝｽﾄｰﾙしています.");
  // This text, with its spaces, comes from the template; once a position is set the form is "0%".
  EXPECT_EQ(ui_.texts[IDC_PERCENT], " 0 %");
  EXPECT_EQ(ui_.bar_upper, 100);
  EXPECT_EQ(dialog.m_nStep, 10);
  EXPECT_EQ(dialog.m_bOwnerDisabled, 0);
  dialog.SetStatus("準備中...");
  EXPECT_EQ(ui_.texts[IDC_STATUS], "準備中...");
}

TEST_F(ProgressDlgTest, StepsToExactlyHundredAndNeverRewritesAnEqualText) {
  CProgressDlg dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.SetRange(0, 3);
  dialog.SetStep(1);
  dialog.SetPos(0);
  EXPECT_EQ(ui_.texts[IDC_PERCENT], "0%");
  int writes = ui_.text_writes[IDC_PERCENT];
  dialog.SetPos(0);
  EXPECT_EQ(ui_.text_writes[IDC_PERCENT], writes) << "equal text rewritten";
  // StepIt returns the position before the step, so three steps from 0 return 0, 1 and 2 and leave
  // the bar at 3.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dialog.StepIt(), i);
  EXPECT_EQ(ui_.texts[IDC_PERCENT], "100%");
  EXPECT_EQ(ui_.bar_position, 3);

  dialog.SetRange(0, 100);
  dialog.SetPos(150);
  EXPECT_EQ(ui_.texts[IDC_PERCENT], "50%");
  EXPECT_EQ(ui_.bar_position, 100) << "the bar itself stops at its end";
  dialog.SetRange(5, 5);
  dialog.SetPos(5);
  EXPECT_EQ(ui_.texts[IDC_PERCENT], "0%");
}

TEST_F(ProgressDlgTest, EnterEscapeAndCloseBoxLeaveItOpen) {
  CProgressDlg dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  // Nothing is delivered until the StepIt below pumps; the cancel commands then set m_bCancel but
  // do not close the window.
  ui_.queued_commands = {kv::ui::kCommandOk, kv::ui::kCommandCancel, kv::ui::kCommandCancel};
  int pumps = ui_.pumps;
  dialog.StepIt();
  EXPECT_GT(ui_.pumps, pumps) << "StepIt pumps the window's events";
  EXPECT_TRUE(ui_.window_open);
  EXPECT_TRUE(dialog.HasWindow());
  EXPECT_EQ(dialog.m_bCancel, 1);
  dialog.DestroyWindow();
  EXPECT_FALSE(ui_.window_open);
}

TEST_F(ProgressDlgTest, DisablesAnOwnerWhileItExists) {
  CProgressDlg owner;
  ASSERT_TRUE(owner.Create(nullptr));
  {
    CProgressDlg dialog;
    ASSERT_TRUE(dialog.Create(&owner));
    EXPECT_FALSE(owner.IsWindowEnabled());
    EXPECT_EQ(dialog.m_bOwnerDisabled, 1);
  }  // the destructor destroys the window and re-enables the owner
  EXPECT_TRUE(owner.IsWindowEnabled());
}

}  // namespace
}  // namespace kv::updater
