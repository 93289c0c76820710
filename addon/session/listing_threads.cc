/*
 * Keeps one list entry per thread, and a flag which, once set, is not cleared again. Each thread
 * marks its own entry finished, and later starts join and erase such entries.
 */
#include "addon/session/listing_threads.h"

#include <system_error>
#include <utility>

bool ListingThreads::Start(std::function<void(std::stop_token)> body) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  JoinFinishedLocked();
  // List elements do not move, so the thread can keep a reference to its entry while others come
  // and go.
  Run& run = runs_.emplace_back();
  try {
    run.thread = std::jthread([&run, body = std::move(body)](std::stop_token stop) {
      body(std::move(stop));
      run.finished.store(true);
    });
  } catch (const std::system_error&) {
    runs_.pop_back();
    return false;
  }
  return true;
}

void ListingThreads::RequestStopAll() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  for (Run& run : runs_) run.thread.request_stop();
}

void ListingThreads::JoinAll() {
  std::list<Run> runs;
  {
    std::lock_guard lock(mutex_);
    // The entries are taken out under the mutex but joined without it, so a long wait does not
    // block other callers.
    runs.swap(runs_);
  }
  for (Run& run : runs) run.thread.join();
}

void ListingThreads::JoinFinishedLocked() {
  for (auto it = runs_.begin(); it != runs_.end();) {
    if (it->finished.load()) {
      it->thread.join();
      it = runs_.erase(it);
    } else {
      ++it;
    }
  }
}
