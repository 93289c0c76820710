/*
 * Runs the process-wide seek worker against a recording graph and compares the exact positions it
 * sends. A test places the current and stop positions, starts stepping, waits for the worker to
 * end and then reads the record. Stepping ends either by itself at a stream boundary or through
 * EndStepping, called from the on_set callback on the worker's own thread, which makes the number
 * of steps exact whatever the timing. Since the worker's state is shared by the process, a test
 * must not leave a worker running for the next one.
 */
#include "addon/playback/seek_worker.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "addon/playback/testing/stub_graph.h"

namespace {

using kv::playback::StartStepping;

// A graph's control and seeking interfaces that record what they are sent.
// on_set runs after each SetPositions with its 1-based count.
class FakeGraph final : public kv::testing::StubGraph {
 public:
  HRESULT Pause() override {
    std::lock_guard lock(mutex_);
    ++pauses_;
    return S_OK;
  }
  HRESULT SetPositions(REFERENCE_TIME* current, uint32_t current_flags, REFERENCE_TIME* stop,
                       uint32_t stop_flags) override {
    size_t count;
    {
      std::lock_guard lock(mutex_);
      EXPECT_EQ(current_flags, AM_SEEKING_AbsolutePositioning);
      EXPECT_EQ(stop_flags, AM_SEEKING_AbsolutePositioning);
      EXPECT_EQ(*stop, stop_);
      // Feeds the position back to GetPositions, so successive steps add up as they would on a
      // real graph.
      current_ = *current;
      sent_.push_back(*current);
      count = sent_.size();
    }
    // Called with the mutex released: the callback may call StartStepping, which calls Pause on
    // this same graph, and Pause takes the same non-recursive mutex.
    if (on_set) on_set(count);
    return S_OK;
  }
  HRESULT GetPositions(REFERENCE_TIME* current, REFERENCE_TIME* stop) override {
    std::lock_guard lock(mutex_);
    *current = current_;
    *stop = stop_;
    ++queries_;
    return S_OK;
  }

  // Takes no lock, so call it only while no worker is running.
  void Place(REFERENCE_TIME current, REFERENCE_TIME stop) {
    current_ = current;
    stop_ = stop;
  }
  std::vector<REFERENCE_TIME> Sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  int pauses() {
    std::lock_guard lock(mutex_);
    return pauses_;
  }
  int queries() {
    std::lock_guard lock(mutex_);
    return queries_;
  }
  // Read by the worker's thread without the lock, so it must be set before stepping starts.
  std::function<void(size_t)> on_set;

 private:
  std::mutex mutex_;
  REFERENCE_TIME current_ = 0;
  REFERENCE_TIME stop_ = 0;
  std::vector<REFERENCE_TIME> sent_;
  int pauses_ = 0;
  int queries_ = 0;
};

// Polls up to 2000 times with 1 ms sleeps, so a stuck worker fails the test after two seconds or a
// little more and does not hang it. The fatal assertion leaves only this function; the caller goes
// on.
void WaitForWorkerEnd() {
  for (int i = 0; i < 2000 && kv::playback::SeekWorkerRunning(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(kv::playback::SeekWorkerRunning());
}

class SeekWorker : public ::testing::Test {
 protected:
  void SetUp() override { kv::playback::SetStepInterval(std::chrono::milliseconds(1)); }
  // The worker holds a plain pointer to graph_, so it has to end before the fixture is destroyed,
  // also when a test has failed half way.
  void TearDown() override {
    kv::playback::EndStepping();
    WaitForWorkerEnd();
  }
  // Ends the stepping from the host's side once the worker has sent n positions.
  void EndAfter(size_t n) {
    graph_.on_set = [n](size_t count) {
      if (count == n) kv::playback::EndStepping();
    };
  }
  FakeGraph graph_;
};

constexpr REFERENCE_TIME kStop = 1'000'000'000;
// Half way leaves room for three of the largest steps in either direction: 350,000,000 to
// 650,000,000 lies well inside 0 to kStop.
constexpr REFERENCE_TIME kMid = 500'000'000;

struct SpeedCase {
  bool forward;
  int32_t speed;
  REFERENCE_TIME step;
};

TEST_F(SeekWorker, StepsByTheSpeedCodesMultiplierUntilEnded) {
  // Code 4 is the fast one forward but an ordinary one in rewind, and code 5 the reverse; 0 shows
  // the default. The expected step is signed: 10 x 5,000,000 = 50,000,000, negative for rewind.
  for (SpeedCase c : {SpeedCase{true, 4, 50'000'000}, SpeedCase{true, 5, 25'000'000}, SpeedCase{true, 0, 25'000'000},
                      SpeedCase{false, 5, -50'000'000}, SpeedCase{false, 4, -25'000'000}}) {
    SCOPED_TRACE(testing::Message() << "forward " << c.forward << " speed " << c.speed);
    FakeGraph graph;
    graph.Place(kMid, kStop);
    graph.on_set = [](size_t count) {
      if (count == 3) kv::playback::EndStepping();
    };
    int32_t multiplier = c.forward ? kv::playback::ForwardMultiplier(c.speed) : kv::playback::RewindMultiplier(c.speed);
    ASSERT_EQ(StartStepping(&graph, &graph, multiplier, c.forward), 0);
    WaitForWorkerEnd();
    EXPECT_EQ(graph.Sent(), (std::vector<REFERENCE_TIME>{kMid + c.step, kMid + 2 * c.step, kMid + 3 * c.step}));
    EXPECT_EQ(graph.pauses(), 1);
  }
}

TEST_F(SeekWorker, ForwardPastTheEndGoesBackToTheStartAndEnds) {
  // The first step of 25,000,000 stops 5,000,000 short of the end; the second would pass it, so 0
  // is sent and the worker ends without EndStepping.
  graph_.Place(kStop - 30'000'000, kStop);
  StartStepping(&graph_, &graph_, 5, true);
  WaitForWorkerEnd();
  EXPECT_EQ(graph_.Sent(), (std::vector<REFERENCE_TIME>{kStop - 5'000'000, 0}));
}

TEST_F(SeekWorker, RewindPastTheStartClampsAtZeroAndEnds) {
  // 60,000,000 less 50,000,000 leaves 10,000,000; the next step would give -40,000,000 and is
  // clamped to 0.
  graph_.Place(60'000'000, kStop);
  StartStepping(&graph_, &graph_, 10, false);
  WaitForWorkerEnd();
  EXPECT_EQ(graph_.Sent(), (std::vector<REFERENCE_TIME>{10'000'000, 0}));
}

TEST_F(SeekWorker, AStreamWithoutDurationEndsTheWorkerAtOnceAndALaterCallStartsAnother) {
  // A stop position of 0 stands for no duration: the worker asks once, sends nothing and ends.
  graph_.Place(kMid, 0);
  StartStepping(&graph_, &graph_, 5, true);
  WaitForWorkerEnd();
  EXPECT_TRUE(graph_.Sent().empty());
  EXPECT_EQ(graph_.queries(), 1);

  graph_.Place(kMid, kStop);
  EndAfter(1);
  StartStepping(&graph_, &graph_, 5, true);
  WaitForWorkerEnd();
  EXPECT_EQ(graph_.Sent(), (std::vector<REFERENCE_TIME>{kMid + 25'000'000}));
}

TEST_F(SeekWorker, ASecondCallTurnsTheRunningWorkerWithoutASecondOne) {
  graph_.Place(kMid, kStop);
  // The second call arrives on the worker's thread while it is stepping. Two rewinds reach kMid -
  // 50,000,000, then steps of +50,000,000 lead to kMid and beyond. Each StartStepping pauses the
  // graph, hence two pauses.
  graph_.on_set = [this](size_t count) {
    if (count == 2) StartStepping(&graph_, &graph_, 10, true);
    if (count == 4) kv::playback::EndStepping();
  };
  StartStepping(&graph_, &graph_, 5, false);
  WaitForWorkerEnd();
  EXPECT_EQ(graph_.Sent(), (std::vector<REFERENCE_TIME>{kMid - 25'000'000, kMid - 50'000'000, kMid, kMid + 50'000'000}));
  EXPECT_EQ(graph_.pauses(), 2);
}

TEST_F(SeekWorker, NullInterfaces) {
  EXPECT_EQ(StartStepping(nullptr, &graph_, 5, true), E_FAIL);
  EXPECT_EQ(graph_.pauses(), 0);
  // Without a seeking interface the call still pauses the graph and succeeds, but no worker
  // starts.
  EXPECT_EQ(StartStepping(&graph_, nullptr, 5, true), 0);
  EXPECT_EQ(graph_.pauses(), 1);
  EXPECT_FALSE(kv::playback::SeekWorkerRunning());
}

TEST(SeekCheck, OnlyMpegVideoOfKnownSize) {
  EXPECT_FALSE(kv::playback::CanStep("video/mpeg", 0));
  EXPECT_TRUE(kv::playback::CanStep("video/mpeg", 1));
  // The type need not be exactly "video/mpeg", and a size of 1 is enough to count as known.
  EXPECT_TRUE(kv::playback::CanStep("video/mpegts", 1));
  EXPECT_FALSE(kv::playback::CanStep("audio/mpeg", 1000));
  EXPECT_FALSE(kv::playback::CanStep("", 1000));
}

}  // namespace
