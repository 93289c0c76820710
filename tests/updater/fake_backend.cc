/*
 * Stands in for a real UI: window operations are written into one caller-owned FakeUi, which tests
 * read back and also use to queue commands. The guard installs the back end, the back end creates
 * the windows, and both pass on the same raw FakeUi pointer. Recorded state belongs to the FakeUi
 * and not to a window, so with two windows open the later one's caption and texts overwrite the
 * earlier one's.
 */
#include "tests/updater/fake_backend.h"

namespace kv::updater::testing {
namespace {

class FakeWindow : public kv::ui::DialogWindow {
 public:
  FakeWindow(const kv::ui::DialogTemplate& dialog, kv::ui::WindowListener* listener, FakeUi* ui)
      : listener_(listener), ui_(ui) {
    ui_->window_open = true;
    for (const kv::ui::ControlTemplate& control : dialog.controls) {
      // Template texts are stored directly, so they show up in texts but add nothing to
      // text_writes or history.
      if (control.kind == kv::ui::ControlKind::kStatic) ui_->texts[control.id] = control.text;
    }
  }
  ~FakeWindow() override { ui_->window_open = false; }
  void SetCaption(std::string_view text) override { ui_->caption = text; }
  void SetItemText(int id, std::string_view text) override {
    ui_->texts[id] = text;
    ++ui_->text_writes[id];
    ui_->history.emplace_back(text);
  }
  std::string GetItemText(int id) const override { return ui_->texts[id]; }
  void SetProgress(int, int lower, int upper, int position) override {
    ui_->bar_lower = lower;
    ui_->bar_upper = upper;
    ui_->bar_position = position;
  }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool IsEnabled() const override { return enabled_; }
  void PumpMessages() override {
    ++ui_->pumps;
    std::vector<int> commands;
    // Swapping the queue out first keeps the loop off a vector that a handler may append to; a
    // command queued during dispatch waits for the next pump.
    commands.swap(ui_->queued_commands);
    for (int command : commands) listener_->OnCommand(command);
  }

 private:
  kv::ui::WindowListener* listener_;
  FakeUi* ui_;
  bool enabled_ = true;
};

class FakeBackend : public kv::ui::Backend {
 public:
  explicit FakeBackend(FakeUi* ui) : ui_(ui) {}
  std::unique_ptr<kv::ui::DialogWindow> CreateDialogWindow(const kv::ui::DialogTemplate& dialog,
                                                           kv::ui::WindowListener* listener) override {
    return std::make_unique<FakeWindow>(dialog, listener, ui_);
  }
  void ShowMessageBox(kv::ui::DialogWindow*, std::string_view text,
                      std::string_view caption) override {
    ui_->message_boxes.push_back(std::string(caption) + "|" + std::string(text));
  }

 private:
  FakeUi* ui_;
};

}  // namespace

FakeBackendGuard::FakeBackendGuard(FakeUi* ui) {
  kv::ui::SetBackend(std::make_unique<FakeBackend>(ui));
}

FakeBackendGuard::~FakeBackendGuard() { kv::ui::SetBackend(nullptr); }

}  // namespace kv::updater::testing
