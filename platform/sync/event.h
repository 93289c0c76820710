// Auto-reset events with bounded waits, the stand-in for the system's event
// objects: Set wakes one waiter (or lets the next Wait pass at once) and the
// event resets itself when a wait succeeds. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/export.h"

namespace kv::sync {

class KV_PLATFORM_API AutoResetEvent {
 public:
  AutoResetEvent() = default;
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  // Signals the event.
  void Set();
  // Clears the signal without waking anyone.
  void Reset();
  // Waits until signalled or the timeout passes; true when signalled (the
  // signal is then consumed).
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable signalled_cv_;
  bool signalled_ = false;
};

}  // namespace kv::sync
