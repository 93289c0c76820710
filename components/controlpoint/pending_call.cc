/*
 * Lets a waiting thread receive a result from another, with a flag under the mutex deciding
 * whether the answer or the timeout came first.
 */
#include "components/controlpoint/pending_call.h"

#include <utility>

namespace kv::controlpoint {

void PendingCall::Finish(ActionAnswer answer) {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    answer_ = std::move(answer);
  }
  finished_cv_.notify_all();
}

bool PendingCall::Finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

ActionAnswer PendingCall::Wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!finished_cv_.wait_for(lock, limit, [this] { return finished_; })) {
    // Marks the call finished so that a Finish arriving after the timeout is dropped.
    finished_ = true;
    answer_ = ActionAnswer{E_ABORT, {}, 0, 0, 0};
  }
  return std::move(answer_);
}

}  // namespace kv::controlpoint
