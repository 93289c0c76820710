// ListingThreads: the threads of an owner's listing runs. Start runs a body
// on a new thread with a stop token of its own; RequestStopAll asks every
// run still going to stop and refuses new ones from then on, and JoinAll
// waits for them (the owner's destruction does both). Finished threads are joined at the next Start, so
// a long-lived owner keeps no more threads than runs are going.
// Thread-safe.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

class ListingThreads {
 public:
  ListingThreads() = default;
  ListingThreads(const ListingThreads&) = delete;
  ListingThreads& operator=(const ListingThreads&) = delete;
  ~ListingThreads() {
    RequestStopAll();
    JoinAll();
  }

  // Runs body on a new thread; false when no thread could be made or runs
  // are being stopped.
  bool Start(std::function<void(std::stop_token)> body);
  // Asks every thread started so far to stop (through its stop token); Start
  // refuses from now on.
  void RequestStopAll();
  // Waits for every thread started so far.
  void JoinAll();

 private:
  struct Run {
    std::jthread thread;
    std::atomic<bool> finished{false};
  };
  void JoinFinishedLocked();

  std::mutex mutex_;
  std::list<Run> runs_;
  bool stopping_ = false;
};
