// One thread running a GLib main loop over a GMainContext of its own, pushed
// as that thread's default context so that everything GUPnP makes on it is
// driven by this loop alone.
//
// Start and Stop are called by one owner thread; Post and IsLoopThread from
// any thread.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kv::controlpoint {

class MainLoop {
 public:
  MainLoop() = default;
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;
  ~MainLoop();  // stops the loop if it still runs

  // Starts the thread: setup runs on it first, then the loop; teardown runs
  // on it after the loop has quit. False when it already runs.
  bool Start(std::function<void()> setup, std::function<void()> teardown);
  // Queues task to run on the loop thread; false (task dropped) when the
  // loop does not run. Tasks still queued at Stop are dropped unrun.
  bool Post(std::function<void()> task);
  // Quits the loop, waits for teardown and the thread's end. Must not be
  // called on the loop thread.
  void Stop();
  bool IsLoopThread() const;

 private:
  // Runs on the thread; owns one reference on loop.
  static void Run(GMainContext* context, GMainLoop* loop, std::function<void()> setup, std::function<void()> teardown);

  // Runs the queued tasks on the loop thread.
  static gboolean RunQueued(gpointer self);

  mutable std::mutex mutex_;
  GMainContext* context_ = nullptr;  // set while running
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  // Tasks pass through our own queue (not only GLib's), so that every
  // hand-over between threads is ordered by this mutex.
  std::deque<std::function<void()>> tasks_;
  bool drain_scheduled_ = false;
};

}  // namespace kv::controlpoint
