#include "addon/session/listing_threads.h"

#include <system_error>
#include <utility>

bool ListingThreads::Start(std::function<void()> body) {
  std::lock_guard lock(mutex_);
  JoinFinishedLocked();
  Run& run = runs_.emplace_back();
  try {
    run.thread = std::thread([&run, body = std::move(body)] {
      body();
      run.finished.store(true);
    });
  } catch (const std::system_error&) {
    runs_.pop_back();
    return false;
  }
  return true;
}

void ListingThreads::JoinAll() {
  std::list<Run> runs;
  {
    std::lock_guard lock(mutex_);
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
