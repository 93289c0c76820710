/*
 * Hands tasks from other threads to one GLib loop thread. Start creates the context and loop and
 * spawns the thread, Post fills a queue that an idle source drains on that thread, and Stop quits
 * the loop, joins, then frees both objects. The mutex guards the handles, the queue and the drain
 * flag, but is not held while tasks run.
 */
#include "components/controlpoint/main_loop.h"

#include <utility>

namespace kv::controlpoint {

MainLoop::~MainLoop() { Stop(); }

bool MainLoop::Start(std::function<void()> setup, std::function<void()> teardown) {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) return false;
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread(&MainLoop::Run, context_, g_main_loop_ref(loop_), std::move(setup), std::move(teardown));
  return true;
}

void MainLoop::Run(GMainContext* context, GMainLoop* loop, std::function<void()> setup,
                   std::function<void()> teardown) {
  g_main_context_push_thread_default(context);
  setup();
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  teardown();
  g_main_context_pop_thread_default(context);
}

bool MainLoop::Post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (loop_ == nullptr) return false;
  tasks_.push_back(std::move(task));
  // One source serves a whole batch: three Posts before the drain attach one source and leave
  // three tasks.
  if (!drain_scheduled_) {
    drain_scheduled_ = true;
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, RunQueued, this, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
  }
  return true;
}

gboolean MainLoop::RunQueued(gpointer self) {
  auto* loop = static_cast<MainLoop*>(self);
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(loop->mutex_);
    // Taking the whole queue and clearing the flag under one lock lets a task call Post without
    // deadlock; its new task gets a fresh source.
    tasks.swap(loop->tasks_);
    loop->drain_scheduled_ = false;
  }
  for (auto& task : tasks) task();
  return G_SOURCE_REMOVE;
}

void MainLoop::Stop() {
  std::thread thread;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) return;
    thread = std::move(thread_);
    context = std::exchange(context_, nullptr);
    loop = std::exchange(loop_, nullptr);
    // Quit from inside the loop: a quit before the loop runs would be lost.
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        },
        loop, nullptr);
    g_source_attach(source, context);
    g_source_unref(source);
  }
  // Joined without the mutex, since a task or teardown that calls Post or IsLoopThread needs it to
  // finish.
  thread.join();
  g_main_loop_unref(loop);
  g_main_context_unref(context);
  std::lock_guard lock(mutex_);
  tasks_.clear();  // the tasks still queued are dropped unrun
  // Left true by a drain that never ran, the flag would keep Post from attaching a source after
  // the next Start.
  drain_scheduled_ = false;
}

bool MainLoop::IsLoopThread() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

}  // namespace kv::controlpoint
