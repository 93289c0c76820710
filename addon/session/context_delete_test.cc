// Deleting the context while a listing run receives pages as fast as the
// server sends them: the run ends at its next item, whatever the component
// does with its outstanding requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "addon/listing/testing/fake_control_point.h"
#include "addon/session/addon_context.h"
#include "platform/com/apartment.h"

namespace {

using kv::testing::FakeControlPoint;
using kv::testing::FakeMediaDevice;
using kv::testing::PageReply;
using kv::testing::PageRequest;

// 1000 new items a page, four billion matches claimed.
PageReply EndlessPage(const PageRequest& r) {
  std::string text = "<DIDL-Lite>";
  for (uint32_t i = r.startingIndex; i < r.startingIndex + 1000; ++i) {
    const std::string n = std::to_string(i);
    text += "<item id=\"" + n + "\"><dc:title>t" + n +
            "</dc:title><upnp:class>object.item.videoItem</upnp:class>"
            "<res protocolInfo=\"http-get:*:video/avi:*\">http://h/" + n + "</res></item>";
  }
  return {S_OK, kv::testing::MakeResultText(text + "</DIDL-Lite>"), 1000, 4'000'000'000u};
}

TEST(ContextDeleteTest, EndsARunThatPagesWithoutEnd) {
  ASSERT_GE(CoInitialize(nullptr), 0);
  std::atomic<int> served{0};
  auto fake = FakeControlPoint::Create([&served](const PageRequest& r) {
    ++served;
    return EndlessPage(r);
  });
  fake->SetAnswersAfterStop(true);  // the run alone must see to its end
  auto registration = fake->Install();
  auto* context = new AddonContext;
  context->Start(nullptr, nullptr, 0);
  ControlPointCallback* callback = fake->callback();
  ASSERT_NE(callback, nullptr);
  auto device = FakeMediaDevice::Create("uuid:endless", "Endless");
  const kv::com::Bstr udn("uuid:endless");
  callback->OnDeviceEvent(DeviceAdded, device.Get());
  callback->OnServerReady(udn.Get(), 0);
  for (int wait = 0; served.load() < 3 && wait < 1000; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(served.load(), 3);

  auto deleted = std::async(std::launch::async, [context] { delete context; });
  // A watchdog far above the 2 s the deletion is meant to take.
  ASSERT_EQ(deleted.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const int after = served.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(served.load(), after);  // no run is left asking
  registration.reset();
  CoUninitialize();
}

}  // namespace
