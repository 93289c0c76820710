/*
 * Checks that one wait consumes the signal, however often it was set, and that a signal from
 * another thread ends a wait.
 */
#include "platform/sync/event.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using std::chrono::milliseconds;

TEST(AutoResetEvent, ASignalPassesOneWaitThenResets) {
  kv::sync::AutoResetEvent event;
  EXPECT_FALSE(event.WaitFor(milliseconds(0)));
  event.Set();
  event.Set();  // signals do not add up
  EXPECT_TRUE(event.WaitFor(milliseconds(0)));
  EXPECT_FALSE(event.WaitFor(milliseconds(10)));
  event.Set();
  event.Reset();
  EXPECT_FALSE(event.WaitFor(milliseconds(0)));
}

TEST(AutoResetEvent, WakesAWaiterOnAnotherThread) {
  kv::sync::AutoResetEvent event;
  std::thread setter([&] {
    std::this_thread::sleep_for(milliseconds(20));
    event.Set();
  });
  // Five seconds is only an upper bound; the wait normally ends after about 20 ms.
  EXPECT_TRUE(event.WaitFor(milliseconds(5000)));
  setter.join();
}

}  // namespace
