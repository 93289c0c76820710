// ListingThreads: the threads of an owner's listing runs. Start runs a body
// on a new thread; JoinAll waits for every run still going (the owner's
// destruction). Finished threads are joined at the next Start, so a
// long-lived owner keeps no more threads than runs are going. Thread-safe.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class ListingThreads {
 public:
  ListingThreads() = default;
  ListingThreads(const ListingThreads&) = delete;
  ListingThreads& operator=(const ListingThreads&) = delete;
  ~ListingThreads() { JoinAll(); }

  // Runs body on a new thread; false when no thread could be made.
  bool Start(std::function<void()> body);
  // Waits for every thread started so far.
  void JoinAll();

 private:
  struct Run {
    std::thread thread;
    std::atomic<bool> finished{false};
  };
  void JoinFinishedLocked();

  std::mutex mutex_;
  std::list<Run> runs_;
};
