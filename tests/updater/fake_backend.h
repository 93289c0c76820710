// A UI back end for tests: keeps every window's texts, counts how often each
// control's text was set, records message boxes, and delivers queued
// commands (Enter, Escape, close box) at the next pump.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/backend.h"

namespace kv::updater::testing {

struct FakeUi {
  std::string caption;
  std::map<int, std::string> texts;
  std::map<int, int> text_writes;
  std::vector<std::string> history;  // every status and percentage text, in order
  int bar_lower = 0, bar_upper = 0, bar_position = 0;
  bool window_open = false;
  int pumps = 0;
  std::vector<int> queued_commands;
  std::vector<std::string> message_boxes;  // "caption|text"
};

// Installs a fake back end writing into *ui (which must outlive its use);
// the back end is removed again by the returned guard's destruction.
class FakeBackendGuard {
 public:
  explicit FakeBackendGuard(FakeUi* ui);
  ~FakeBackendGuard();
};

}  // namespace kv::updater::testing
