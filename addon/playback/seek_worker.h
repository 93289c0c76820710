// Stepped fast forward and rewind on the host's graph. StartStepping pauses
// the graph and has the one seek worker move the current position by
// multiplier x 5,000,000 units every step interval (500 ms) until
// EndStepping, the end of the stream (forward: back to 0 and stop), the
// beginning (rewind: clamp at 0 and stop) or a stream without a duration.
//
// The state is process-wide (SeekState: atomic words). The exports call in
// on the host's thread; the worker runs on its own thread and calls the
// host's IMediaSeeking from there. The host keeps the graph alive until the
// worker has ended (at most one step interval after EndStepping).
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/media/graph.h"

namespace kv::playback {

// Units per step at multiplier 1.
constexpr int32_t kStepUnit = 5'000'000;

// The multipliers of the speed codes: 10 for the fast code, 5 for any other.
constexpr int32_t ForwardMultiplier(int32_t speed) { return speed == 4 ? 10 : 5; }
constexpr int32_t RewindMultiplier(int32_t speed) { return speed == 5 ? 10 : 5; }

// FForward / FRewind: E_FAIL for a null control (nothing happens); else
// pauses the graph and, when seeking is not null, starts stepping in that
// direction or turns a running worker to it. Returns 0. seeking is stored
// without a reference.
int32_t StartStepping(IMediaControl* control, IMediaSeeking* seeking, int32_t multiplier, bool forward);

// Play, Pause, Stop: ends the stepping; returns at once.
void EndStepping();

// True while the seek worker runs.
bool SeekWorkerRunning();

// The pause between steps; 500 ms unless a test changes it.
void SetStepInterval(std::chrono::milliseconds interval);

// Whether the item can be stepped: an MPEG video of known size.
bool CanStep(std::string_view mime_type, int64_t size);

}  // namespace kv::playback
