// The host's thread reads a server's lists while listing runs refill them,
// the server is removed and added again, and the context is deleted at the
// end. Meant for the ThreadSanitizer build: no race report, no crash.
#include <gtest/gtest.h>

#include <atomic>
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

// Three pages of 200 items: a run asks from 0, 200 and 400, and a request from 600 finds nothing
// more.
constexpr uint32_t kItems = 600;

// Describes the items from start up to, but not including, start + count. Id, title and address
// all come from the index, so different pages never share an item.
std::string PageFrom(uint32_t start, uint32_t count) {
  std::string text = "<DIDL-Lite>";
  for (uint32_t i = start; i < start + count; ++i) {
    const std::string n = std::to_string(i);
    text += "<item id=\"" + n + "\"><dc:title>t" + n +
            "</dc:title><upnp:class>object.item.videoItem</upnp:class>"
            "<res protocolInfo=\"http-get:*:video/avi:*\" size=\"1\">http://h/" +
            n + "</res></item>";
  }
  return text + "</DIDL-Lite>";
}

// The listing callback has no context argument, so its count has to live at namespace scope.
std::atomic<int> done_calls{0};
void OnListingDone(int32_t, int32_t, int32_t, int32_t) { ++done_calls; }
void OnServerRemoved(int32_t, int32_t) {}

TEST(ListingRaceTest, HostReadsWhileRunsRefillAndTheServerComesAndGoes) {
  ASSERT_GE(CoInitialize(nullptr), 0);
  auto fake = FakeControlPoint::Create([](const PageRequest& r) -> PageReply {
    // Besides ending the listing, this test keeps the unsigned subtraction below from wrapping
    // when the start lies past kItems.
    if (r.action == PageRequest::Action::kBrowse || r.startingIndex >= kItems) return {S_OK, nullptr, 0, kItems};
    const uint32_t count = std::min<uint32_t>(200, kItems - r.startingIndex);
    return {S_OK, kv::testing::MakeResultText(PageFrom(r.startingIndex, count)), count, kItems};
  });
  auto registration = fake->Install();
  auto* context = new AddonContext;
  context->Start(&OnListingDone, &OnServerRemoved, 1);
  ControlPointCallback* callback = fake->callback();
  ASSERT_NE(callback, nullptr);

  auto device = FakeMediaDevice::Create("uuid:race", "Race Server");
  const kv::com::Bstr udn("uuid:race");
  std::atomic<bool> notifying{true};
  std::thread notifier([&] {
    // Each round announces the server, reports it ready four times 3 ms apart and then removes it,
    // so new runs can begin while earlier ones are still filling the lists.
    for (int round = 0; round < 6; ++round) {
      callback->OnDeviceEvent(DeviceAdded, device.Get());
      for (int k = 0; k < 4; ++k) {
        callback->OnServerReady(udn.Get(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
      callback->OnDeviceEvent(DeviceRemoved, device.Get());
    }
    // The last round ended with a removal. Adding the server once more leaves one present for
    // good, so the reading loop can still get a name and end even if it has read nothing so far.
    callback->OnDeviceEvent(DeviceAdded, device.Get());
    callback->OnServerReady(udn.Get(), 0);
    notifying = false;
  });

  size_t reads = 0;
  while (notifying || reads == 0) {
    // The server may go between ServerCount and ServerName, which returns null for an index out of
    // range; hence the check.
    for (int32_t s = 0; s < context->ServerCount(); ++s) {
      if (const char* name = context->ServerName(s)) reads += std::string(name).size();
    }
    // Nothing is selected, so this yields the last server in the list, or null between a removal
    // and the next addition.
    if (auto entry = context->FindSelectedServer()) {
      const int32_t count = entry->ContentCount(Video);
      // A refill can change the list after count was taken, so these indexes may be out of date;
      // that overlap is what the test is after.
      for (int32_t i = 0; i < count; ++i) {
        entry->ReadItem(Video, i, [&](const ContentItem& item) {
          reads += item.title.size() + item.resourceUrl.size() + item.supplementInfo.size() + item.objectId.size();
        });
      }
    }
  }
  // The notifier calls into the context through callback, so it must have ended before the context
  // is deleted.
  notifier.join();
  delete context;  // waits for the runs still going
  EXPECT_GT(done_calls.load(), 0);
  EXPECT_GT(reads, 0u);
  registration.reset();
  CoUninitialize();
}

}  // namespace
