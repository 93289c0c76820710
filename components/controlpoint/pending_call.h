// One Browse or Search waiting for its answer: the calling thread waits on
// it, the loop thread (or StopDiscovery) finishes it. The first Finish wins;
// later ones are ignored. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/com/hresult.h"

namespace kv::controlpoint {

struct ActionAnswer {
  HRESULT status = E_FAIL;
  std::string result;  // the Result argument, UTF-8
  uint32_t number_returned = 0;
  uint32_t total_matches = 0;
  uint32_t update_id = 0;
};

class PendingCall {
 public:
  // Stores the answer and wakes the waiter, unless already finished.
  void Finish(ActionAnswer answer);
  // Finishes with status alone.
  void Fail(HRESULT status) { Finish(ActionAnswer{status, {}, 0, 0, 0}); }
  bool Finished() const;
  // Waits until finished or the time passes (then the call fails with
  // E_ABORT); returns the answer.
  ActionAnswer Wait(std::chrono::milliseconds limit);

 private:
  mutable std::mutex mutex_;
  std::condition_variable finished_cv_;
  bool finished_ = false;
  ActionAnswer answer_;
};

}  // namespace kv::controlpoint
