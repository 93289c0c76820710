// The component and the network in a lab: it finds the server every time,
// even with most multicast lost; it finds a server again soon after the
// host's link comes back; and it withdraws a server that refuses its
// connections, until it answers again.
//
// KV_LAB_DISCOVERY_RUNS sets how many starts the first test makes (default
// 10); bench/discovery/discovery_reliability runs it with more and reads the
// figures it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/controlpoint/control_point.h"
#include "components/controlpoint/controlpoint_lab_support.h"
#include "tests/e2e/fake_media_server.h"
#include "tests/e2e/lab_fixture.h"
#include "tests/e2e/lab_test.h"

namespace {

using kv::com::ComPtr;
using kv::controlpoint::lab::DiscoveringComponent;
using kv::controlpoint::lab::RecordingCallback;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class ControlPointNetworkLabTest : public kv::lab::LabTest {
 protected:
  static void SetUpTestSuite() {
    BringUpLab({});
    if (lab_ == nullptr) return;
    ASSERT_TRUE(lab_->EnterClientNamespace());
    setenv("KV_UPNP_POLL_SECONDS", "1", 1);
  }

  // Runs argv inside the lab's client or server namespace; true when it succeeds.
  static bool InNamespace(const std::string& side, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"ip", "netns", "exec", lab_->name() + (side == "client" ? "-c" : "-s")});
    return kv::lab::Run(argv) == 0;
  }
  // An nftables table of the test's own in one side, with a chain on hook
  // holding rule; RemoveTable takes it away again.
  static bool AddRule(const std::string& side, const std::string& hook, const std::string& rule) {
    return InNamespace(side, {"nft", "add table inet kvtest; add chain inet kvtest " + hook + " { type filter hook " +
                                         hook + " priority 0; }; add rule inet kvtest " + hook + " " + rule});
  }
  static bool RemoveTable(const std::string& side) { return InNamespace(side, {"nft", "delete table inet kvtest"}); }

  static size_t Count(RecordingCallback& callback, int32_t kind) {
    const auto events = callback.events();
    return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](auto& e) { return e.kind == kind; }));
  }
};

TEST_F(ControlPointNetworkLabTest, FindsTheServerEveryTimeThoughMostMulticastIsLost) {
  const char* runs_text = std::getenv("KV_LAB_DISCOVERY_RUNS");
  const int runs = runs_text != nullptr ? std::max(1, std::atoi(runs_text)) : 10;
  for (const int loss : {0, 60}) {
    // Lost on the wire: each side drops that share of the multicast it receives.
    const std::string drop = "ip daddr 224.0.0.0/4 numgen random mod 100 < " + std::to_string(loss) + " drop";
    if (loss > 0) {
      ASSERT_TRUE(AddRule("client", "input", drop));
      ASSERT_TRUE(AddRule("server", "input", drop));
    }
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
      const auto start = Clock::now();
      DiscoveringComponent discovery;
      ASSERT_TRUE(discovery.cp);
      ComPtr<ControlPoint>& cp = discovery.cp;
      RecordingCallback& callback = discovery.callback;
      const bool found = callback.WaitFor([](auto& events, auto&) { return !events.empty(); }, 15s);
      EXPECT_TRUE(found) << "run " << run << " with " << loss << "% of multicast lost";
      seconds.push_back(found ? std::chrono::duration<double>(Clock::now() - start).count() : 1e9);
      cp->StopDiscovery();
    }
    if (loss > 0) {
      ASSERT_TRUE(RemoveTable("client"));
      ASSERT_TRUE(RemoveTable("server"));
    }
    std::sort(seconds.begin(), seconds.end());
    const auto within = [&](double limit) {
      return std::count_if(seconds.begin(), seconds.end(), [&](double s) { return s <= limit; });
    };
    std::printf("discovery: %d%% multicast lost: %d runs, found %ld, within 5 s %ld, median %.2f s, worst %.2f s\n",
                loss, runs, within(15), within(5), seconds[seconds.size() / 2], seconds.back());
  }
}

TEST_F(ControlPointNetworkLabTest, AServerIsBackSoonAfterTheLinkReturns) {
  // A server that never announces itself: only a search finds it.
  ASSERT_TRUE(lab_->StopServer());
  struct Restart {
    ~Restart() { lab_->StartServer(); }
  } restart;
  kv::lab::FakeMediaServer fake("Quiet Server", "uuid:5f1e0c3a-0000-4000-8000-00000000d001",
                                kv::lab::FakeMediaServer::Behaviour::kNeverAnswer);
  ASSERT_TRUE(fake.StartIn(*lab_));
  DiscoveringComponent discovery;
  ASSERT_TRUE(discovery.cp);
  ComPtr<ControlPoint>& cp = discovery.cp;
  RecordingCallback& callback = discovery.callback;
  ASSERT_TRUE(callback.WaitFor([](auto& events, auto&) { return events.size() == 1; }));

  ASSERT_TRUE(InNamespace("client", {"ip", "link", "set", "veth0", "down"}));
  EXPECT_TRUE(callback.WaitFor([](auto& events, auto&) { return events.size() == 2; }, 5s));  // removed
  ASSERT_TRUE(InNamespace("client", {"ip", "link", "set", "veth0", "up"}));
  // The link's multicast route went with it; the lab puts it back.
  ASSERT_TRUE(InNamespace("client", {"ip", "route", "replace", "224.0.0.0/4", "dev", "veth0"}));
  EXPECT_TRUE(callback.WaitFor([](auto& events, auto&) { return events.size() == 3; }, 10s));
  const auto events = callback.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].kind, DeviceRemoved);
  EXPECT_EQ(events[2].kind, DeviceAdded);
  EXPECT_EQ(cp->StopDiscovery(), S_OK);
}

TEST_F(ControlPointNetworkLabTest, AServerThatRefusesConnectionsIsWithdrawnUntilItAnswers) {
  DiscoveringComponent discovery;
  ASSERT_TRUE(discovery.cp);
  ComPtr<ControlPoint>& cp = discovery.cp;
  RecordingCallback& callback = discovery.callback;
  ASSERT_TRUE(callback.WaitFor([](auto& events, auto& ready) { return events.size() == 1 && ready.size() == 1; }));

  // As a server that was killed: its port refuses, it says no byebye.
  ASSERT_TRUE(AddRule("server", "input", "tcp dport 8200 reject with tcp reset"));
  EXPECT_TRUE(callback.WaitFor([](auto& events, auto&) { return events.size() == 2; }, 10s));
  ASSERT_TRUE(RemoveTable("server"));
  EXPECT_TRUE(callback.WaitFor([](auto& events, auto& ready) { return events.size() == 3 && ready.size() == 2; }, 10s));
  EXPECT_EQ(Count(callback, DeviceRemoved), 1u);
  EXPECT_EQ(Count(callback, DeviceAdded), 2u);
  EXPECT_EQ(cp->StopDiscovery(), S_OK);
}

}  // namespace
