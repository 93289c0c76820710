// The component against a real media server in a lab namespace: discovery,
// readiness, Browse and Search from several threads, escaping, a content
// change, the server leaving, a frozen server (timeout and StopDiscovery),
// a fake server of a higher version announcing a huge answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "components/controlpoint/control_point.h"
#include "components/controlpoint/controlpoint_lab_support.h"
#include "tests/e2e/fake_media_server.h"
#include "tests/e2e/lab_fixture.h"
#include "tests/e2e/lab_test.h"

namespace {

using kv::com::Bstr;
using kv::com::ComPtr;
using kv::controlpoint::lab::DiscoveringComponent;
using kv::controlpoint::lab::Page;
using kv::controlpoint::lab::RecordingCallback;
using kv::controlpoint::lab::SearchPage;
using namespace std::chrono_literals;

// The é makes every comparison with this name also a check that UTF-8 survives the trip through
// BSTR and back.
constexpr char kFriendlyName[] = "Lab Café Server";

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ControlPointLabTest : public kv::lab::LabTest {
 protected:
  // Runs once for the suite, so the tests share one lab and each must leave the server running for
  // the next. The client namespace is entered and the poll interval set before any component
  // exists, since a component starts its own thread.
  static void SetUpTestSuite() {
    BringUpLab({kFriendlyName, 0});
    if (lab_ == nullptr) return;
    ASSERT_TRUE(lab_->EnterClientNamespace());
    setenv("KV_UPNP_POLL_SECONDS", "1", 1);
  }
};

TEST_F(ControlPointLabTest, FindsListsAndFollowsTheServer) {
  DiscoveringComponent discovery;
  ASSERT_TRUE(discovery.cp);
  ASSERT_EQ(discovery.started, S_OK);
  ComPtr<ControlPoint>& cp = discovery.cp;
  RecordingCallback& callback = discovery.callback;
  const std::string udn = lab_->Udn();

  ASSERT_TRUE(callback.WaitFor([&](auto& events, auto& ready) { return !events.empty() && !ready.empty(); }));
  callback.WaitFor([&](auto& events, auto&) {
    EXPECT_EQ(events.size(), 1u);  // announced on every interface and again and again: one device
    EXPECT_EQ(events[0].kind, DeviceAdded);
    EXPECT_EQ(events[0].type, "urn:schemas-upnp-org:device:MediaServer:1");
    EXPECT_EQ(events[0].udn, udn);
    EXPECT_EQ(events[0].name, kFriendlyName);
    return true;
  });
  ComPtr<MediaDevice> device = callback.device();

  // Every indexed item, from several threads at once; each keeps its own result.
  std::vector<Page> pages(4);
  std::vector<std::thread> threads;
  for (Page& page : pages) {
    threads.emplace_back([&] { page = SearchPage(cp.Get(), device.Get(), "upnp:class derivedfrom \"object.item\""); });
  }
  for (auto& t : threads) t.join();
  for (const Page& page : pages) {
    ASSERT_EQ(page.status, S_OK);
    EXPECT_EQ(page.returned, static_cast<uint32_t>(lab_->expected_items()));
    EXPECT_EQ(page.total, page.returned);
    EXPECT_NE(page.result.find("<DIDL-Lite"), std::string::npos);
    EXPECT_EQ(Occurrences(page.result, "<item "), page.returned);
  }

  // Quotes and non-ASCII letters in an argument reach the server intact.
  Page named = SearchPage(cp.Get(), device.Get(), "dc:title contains \"Café\"");
  ASSERT_EQ(named.status, S_OK);
  EXPECT_EQ(named.returned, 1u);

  Bstr root("0"), flag("BrowseDirectChildren"), filter("*"), sort("");
  BSTR result = nullptr;
  uint32_t returned = 0, total = 0, update = 0;
  ASSERT_EQ(cp->Browse(device.Get(), root.Get(), flag.Get(), filter.Get(), 0, 100, sort.Get(), &result, &returned,
                       &total, &update),
            S_OK);
  EXPECT_GT(returned, 0u);
  EXPECT_NE(kv::com::BstrToUtf8(result).find("<container"), std::string::npos);

  // A file added later changes the server's SystemUpdateID: ready again.
  ASSERT_TRUE(lab_->AddMediaFile(lab_->media_dir() + "/Music/tone.mp3", "Music/added.mp3"));
  EXPECT_TRUE(callback.WaitFor([](auto&, auto& ready) { return ready.size() >= 2; }, 5s));

  // The server leaves (byebye): the same device is reported removed.
  ASSERT_TRUE(lab_->StopServer());
  EXPECT_TRUE(callback.WaitFor([&](auto& events, auto&) {
    return events.size() == 2 && events[1].kind == DeviceRemoved && events[1].udn == udn;
  }));
  EXPECT_EQ(SearchPage(cp.Get(), device.Get(), "*").status, E_FAIL);  // a device that is gone

  EXPECT_EQ(cp->StopDiscovery(), S_OK);
  ASSERT_TRUE(lab_->StartServer());
}

TEST_F(ControlPointLabTest, FrozenServerTimesOutAndStopEndsWaitingCalls) {
  setenv("KV_UPNP_ACTION_TIMEOUT_SECONDS", "1", 1);
  DiscoveringComponent discovery;
  ASSERT_TRUE(discovery.cp);
  ComPtr<ControlPoint>& cp = discovery.cp;
  RecordingCallback& callback = discovery.callback;
  unsetenv("KV_UPNP_ACTION_TIMEOUT_SECONDS");
  ASSERT_TRUE(callback.WaitFor([](auto&, auto& ready) { return !ready.empty(); }));
  ComPtr<MediaDevice> device = callback.device();

  ASSERT_TRUE(lab_->PauseServer());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SearchPage(cp.Get(), device.Get(), "*").status, E_FAIL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);  // the action's own timeout

  std::vector<HRESULT> statuses(3, S_OK);
  std::vector<std::thread> threads;
  for (HRESULT& status : statuses) {
    threads.emplace_back([&] { status = SearchPage(cp.Get(), device.Get(), "*").status; });
  }
  std::this_thread::sleep_for(200ms);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(cp->StopDiscovery(), S_OK);
  for (auto& t : threads) t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  for (HRESULT status : statuses) EXPECT_TRUE(FAILED(status));
  EXPECT_EQ(SearchPage(cp.Get(), device.Get(), "*").status, E_ABORT);  // after the stop
  ASSERT_TRUE(lab_->ResumeServer());
}

TEST_F(ControlPointLabTest, AnAnswerAnnouncingTooMuchIsRefusedBeforeItsBody) {
  ASSERT_TRUE(lab_->StopServer());
  kv::lab::FakeMediaServer fake("Huge Server", "uuid:5f1e0c3a-0000-4000-8000-00000000b001",
                                kv::lab::FakeMediaServer::Behaviour::kHugeAnswer);
  ASSERT_TRUE(fake.StartIn(*lab_));
  DiscoveringComponent discovery;
  ASSERT_TRUE(discovery.cp);
  ComPtr<ControlPoint>& cp = discovery.cp;
  RecordingCallback& callback = discovery.callback;
  ASSERT_TRUE(callback.WaitFor([](auto& events, auto& ready) { return !events.empty() && !ready.empty(); }));
  callback.WaitFor([](auto& events, auto&) {
    EXPECT_EQ(events[0].type, "urn:schemas-upnp-org:device:MediaServer:1");  // it announces version 3
    EXPECT_EQ(events[0].name, "Huge Server");
    return true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SearchPage(cp.Get(), callback.device().Get(), "*").status, E_FAIL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);  // long before the 20 s timeout
  EXPECT_EQ(cp->StopDiscovery(), S_OK);
  ASSERT_TRUE(lab_->StartServer());
}

}  // namespace
