// The console back end: a window is a set of texts; changes of the static
// controls' texts are written to standard error, one line each, and message
// boxes to standard output.
#include <cstdio>
#include <map>

#include "platform/ui/backend.h"

namespace kv::ui {
namespace {

class ConsoleWindow : public DialogWindow {
 public:
  explicit ConsoleWindow(const DialogTemplate& dialog) {
    for (const ControlTemplate& control : dialog.controls) {
      if (control.kind == ControlKind::kStatic) texts_[control.id] = control.text;
    }
  }
  void SetCaption(std::string_view text) override { WriteLine(text); }
  void SetItemText(int id, std::string_view text) override {
    auto it = texts_.find(id);
    if (it == texts_.end()) return;
    it->second = text;
    WriteLine(text);
  }
  std::string GetItemText(int id) const override {
    auto it = texts_.find(id);
    return it == texts_.end() ? std::string() : it->second;
  }
  void SetProgress(int, int, int, int) override {}  // the percentage text says it
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool IsEnabled() const override { return enabled_; }
  void PumpMessages() override {}

 private:
  static void WriteLine(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
  }
  std::map<int, std::string> texts_;
  bool enabled_ = true;
};

class ConsoleBackend : public Backend {
 public:
  std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialog,
                                                   WindowListener*) override {
    return std::make_unique<ConsoleWindow>(dialog);
  }
  void ShowMessageBox(DialogWindow*, std::string_view text, std::string_view) override {
    std::fprintf(stdout, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
  }
};

}  // namespace

std::unique_ptr<Backend> MakeConsoleBackend() { return std::make_unique<ConsoleBackend>(); }

}  // namespace kv::ui
