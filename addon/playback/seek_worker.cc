#include "addon/playback/seek_worker.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace kv::playback {
namespace {

// SeekState: each value one word, written by one side and read by the other.
struct SeekState {
  std::atomic<int32_t> active{0};
  std::atomic<int32_t> direction{0};  // 1 forward, 0 rewind
  std::atomic<int32_t> multiplier{0};
  std::atomic<IMediaSeeking*> seeking{nullptr};
  std::atomic<bool> worker_marker{false};
  std::atomic<int64_t> interval_ms{500};
  // Held around the worker's last test of active with its clearing of the
  // marker, and around the exports' test of the marker, so that a call made
  // while the worker leaves either keeps it or starts a new one.
  std::mutex marker_mutex;
  // The worker sleeps between steps on this, so that ending the stepping
  // wakes it at once.
  std::mutex sleep_mutex;
  std::condition_variable wake;
  // The last worker started. Once it has cleared the marker it takes no lock
  // again, so the next start (or the library's unloading) may join it.
  std::thread worker;

  ~SeekState() {
    Wake(*this);
    if (worker.joinable()) worker.join();
  }
  static void Wake(SeekState& s) {
    {
      std::lock_guard lock(s.sleep_mutex);
      s.active.store(0);
    }
    s.wake.notify_all();
  }
};

SeekState& State() {
  static SeekState state;
  return state;
}

// Ends the worker unless stepping is wanted; true when it goes on.
bool StillActive(SeekState& s) {
  std::lock_guard lock(s.marker_mutex);
  if (s.active.load() != 0) return true;
  s.worker_marker.store(false);
  return false;
}

void EndWorker(SeekState& s) {
  std::lock_guard lock(s.marker_mutex);
  s.worker_marker.store(false);
}

void SeekWorker() {
  SeekState& s = State();
  REFERENCE_TIME current = 0;
  REFERENCE_TIME stop = 0;
  while (StillActive(s)) {
    IMediaSeeking* seeking = s.seeking.load();
    seeking->GetPositions(&current, &stop);
    if (stop <= 0) {  // no duration: nothing to step through
      EndWorker(s);
      return;
    }
    const int64_t step = static_cast<int64_t>(static_cast<int32_t>(s.multiplier.load() * kStepUnit));
    const bool forward = s.direction.load() != 0;
    REFERENCE_TIME next = forward ? current + step : current - step;
    // Past the end the stream goes back to its start; before the start it
    // stays there. Either ends the stepping.
    const bool last = next >= stop || next <= 0;
    if (last) next = 0;
    seeking->SetPositions(&next, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
    if (last) {
      EndWorker(s);
      return;
    }
    std::unique_lock sleep(s.sleep_mutex);
    s.wake.wait_for(sleep, std::chrono::milliseconds(s.interval_ms.load()), [&s] { return s.active.load() == 0; });
  }
}

}  // namespace

int32_t StartStepping(IMediaControl* control, IMediaSeeking* seeking, int32_t multiplier, bool forward) {
  if (control == nullptr) return E_FAIL;
  control->Pause();
  if (seeking == nullptr) return 0;
  SeekState& s = State();
  std::lock_guard lock(s.marker_mutex);
  s.seeking.store(seeking);
  s.active.store(1);
  s.direction.store(forward ? 1 : 0);
  s.multiplier.store(multiplier);
  if (s.worker_marker.load()) return 0;  // the running worker takes the new values at its next step
  if (s.worker.joinable()) s.worker.join();  // a worker that has left
  try {
    s.worker = std::thread(SeekWorker);
    s.worker_marker.store(true);
  } catch (const std::system_error&) {
    // No thread: the marker stays clear, so the next call tries again.
  }
  return 0;
}

void EndStepping() { SeekState::Wake(State()); }

bool SeekWorkerRunning() { return State().worker_marker.load(); }

void SetStepInterval(std::chrono::milliseconds interval) { State().interval_ms.store(interval.count()); }

bool CanStep(std::string_view mime_type, int64_t size) {
  return mime_type.find("video/mpeg") != std::string_view::npos && size != 0;
}

}  // namespace kv::playback
