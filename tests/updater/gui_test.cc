// The GTK back end on a private Xvfb display: the progress dialog shows,
// is drawn (bar and texts), carries its caption, and survives the close box.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/ui/backend.h"
#include "updater/progress_dlg.h"
#include "updater/resources.h"

namespace kv::updater {
namespace {

// Gives each test its own X server, with the GTK back end and the dialog resources installed. pid_
// also tells whether a server was started: it stays at or below 0 until fork succeeds, and
// TearDown relies on that, since it runs even after a skipped SetUp.
class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    // Tries display numbers from 77 until one server has been forked; a failed fork leaves pid_ at
    // -1 and moves on to the next number.
    for (int n = 77; n < 200 && pid_ <= 0; ++n) {
      std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      // Either file means that the display number is taken, perhaps by a server that left its lock
      // behind.
      if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0) continue;
      display_ = ":" + std::to_string(n);
      pid_ = fork();
      if (pid_ == 0) {
        execl("/usr/bin/Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "640x480x24",
              "-nolisten", "tcp", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit keeps the child from running the test program's exit
        // handlers or flushing its copied buffers.
        _exit(127);
      }
      // Waits at most 100 x 50 ms, 5 seconds, for the socket, whose appearance shows that the
      // server is accepting clients.
      for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (access(socket.c_str(), F_OK) != 0) GTEST_SKIP() << "Xvfb did not start";
    }
    ASSERT_GT(pid_, 0);
    // GTK reads DISPLAY when it opens its display, so this has to come before the back end is
    // made.
    setenv("DISPLAY", display_.c_str(), 1);
    std::unique_ptr<kv::ui::Backend> gtk = kv::ui::MakeGtkBackend();
    ASSERT_NE(gtk, nullptr);
    kv::ui::SetBackend(std::move(gtk));
    kv::ui::AfxSetResources(PackSetupResources());
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Reaps the server so that it does not remain as a zombie while the test program runs.
      waitpid(pid_, nullptr, 0);
    }
  }
  // Sets the position it already has, 20 times at 20 ms intervals, which gives the window about
  // 400 ms to handle events without altering the progress shown.
  void Pump(CProgressDlg& dialog) {
    for (int i = 0; i < 20; ++i) {
      dialog.SetPos(dialog.m_Progress.GetPos());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::string display_;
  pid_t pid_ = -1;
};

TEST_F(XvfbTest, ProgressDialogIsShownAndDrawn) {
  CProgressDlg dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.SetStatus("ﾌｧｲﾙ: DEZERUON.dll をｺﾋﾟｰしています.");
  dialog.SetRange(0, 2);
  dialog.SetStep(1);
  dialog.SetPos(0);
  dialog.StepIt();
  Pump(dialog);

  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* window = nullptr;
  for (GList* l = toplevels; l != nullptr; l = l->next) {
    // If several windows are visible, the last in the list is taken; freeing the list leaves the
    // windows themselves alone.
    if (gtk_widget_get_visible(GTK_WIDGET(l->data))) window = GTK_WINDOW(l->data);
  }
  g_list_free(toplevels);
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(gtk_window_get_title(window), "ｱｯﾌﾟﾃﾞｰﾄﾌｧｲﾙをｲﾝｽﾄｰﾙしています.");
  EXPECT_EQ(dialog.GetDlgItemText(IDC_PERCENT), "50%");

  // The close box arrives as a delete request; the dialog stays.
  gtk_window_close(window);
  Pump(dialog);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_TRUE(dialog.HasWindow());

  // A screenshot of the window's area of the screen.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // The origin is in root window coordinates, which the screenshot needs because it is cut out of
  // the root window.
  int x = 0, y = 0;
  gdk_window_get_origin(gdk_window, &x, &y);
  int width = gdk_window_get_width(gdk_window), height = gdk_window_get_height(gdk_window);
  EXPECT_GT(width, 200);
  EXPECT_GT(height, 60);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
  ASSERT_NE(shot, nullptr);
  if (const char* build = getenv("KV_BUILD_DIR")) {
    gdk_pixbuf_save(shot, (std::string(build) + "/tests/progress_dialog.png").c_str(), "png",
                    nullptr, nullptr);
  }
  const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  int dark = 0, coloured = 0;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      // Rows may be padded, so the row offset uses the stride and not width times channels.
      const guchar* p = pixels + row * stride + col * channels;
      if (p[0] < 80 && p[1] < 80 && p[2] < 80) ++dark;                 // text
      // Blue must exceed red by more than 60, so white, grey and black pixels do not count as
      // fill.
      if (p[2] > p[0] + 60) ++coloured;                                // the bar's fill
    }
  }
  g_object_unref(shot);
  EXPECT_GT(dark, 50) << "no text drawn";
  EXPECT_GT(coloured, 100) << "no bar drawn";
  // The window goes while its back end is still installed, and both go before TearDown stops the
  // server they use.
  dialog.DestroyWindow();
  kv::ui::SetBackend(nullptr);
}

}  // namespace
}  // namespace kv::updater
