// The exports as a host sees them, with a fake control-point component
// registered in process in place of the real one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "addon/listing/testing/fake_control_point.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/msgbox/message_box.h"
#include "tests/interface/addon_library.h"

using kv::com::ComPtr;
using kv::testing::FakeControlPoint;
using kv::testing::FakeMediaDevice;

namespace {

// References held on an object beyond the caller's one.
template <typename T>
uint32_t OtherReferences(const ComPtr<T>& object) {
  // The pair leaves the count as it was. Release returns what remains, the caller's own reference
  // included, hence the minus one: with the caller and one other holder the count goes 2, 3, 2 and
  // the result is 1.
  object->AddRef();
  return object->Release() - 1;
}

// Refuses to make the component, as when its library cannot be loaded.
// Registered for the life of the object.
class RefusingFactory {
 public:
  RefusingFactory()
      : cookie_(kv::com::RegisterClassFactory(
            CLSID_ControlPoint, kv::com::MakeClassFactory([]() -> IUnknown* { return nullptr; }).Get())) {}
  ~RefusingFactory() { kv::com::RevokeClassFactory(cookie_); }
  RefusingFactory(const RefusingFactory&) = delete;
  RefusingFactory& operator=(const RefusingFactory&) = delete;

 private:
  const uint32_t cookie_;
};

// Shared by the callbacks below and the tests. Atomic because a test polls listings_done on its
// own thread while a listing run may report from another.
std::atomic<int> listings_done{0};
std::atomic<int> servers_removed{0};
std::atomic<int32_t> last_user{0};

// Stores the user value only when the other three arguments are zero, so a later check of
// last_user covers those as well. It is stored before the count rises: a test that waits for the
// count may then read last_user at once.
void OnListingDone(int32_t a, int32_t b, int32_t c, int32_t user) {
  if (a == 0 && b == 0 && c == 0) last_user = user;
  ++listings_done;
}
// Same order as in OnListingDone: the user value first, then the count.
void OnServerRemoved(int32_t a, int32_t user) {
  if (a == 0) last_user = user;
  ++servers_removed;
}

// Loads the add-on and registers the fake component before the constructor's body runs. Members go
// in reverse order: the registration first, then the component, and the library last, so its code
// is still loaded while the others are released.
class Exports : public ::testing::Test {
 protected:
  // The counters are globals that outlive a test, so they start again from zero here.
  Exports() {
    CoInitialize(nullptr);
    listings_done = 0;
    servers_removed = 0;
    last_user = 0;
  }
  ~Exports() override { CoUninitialize(); }

  // Creates a context and starts it against the fake component.
  KvupnpContext* Started() {
    // The two user values differ so that a test can tell which one a callback receives. The tests
    // expect 4242 in both callbacks, the listing one included, and not 99.
    KvupnpContext* context = KV_EXPORT(addon_, KVUPNP_Create)();
    KV_EXPORT(addon_, KVUPNP_Start)(context, OnListingDone, 99, OnServerRemoved, 4242);
    return context;
  }
  // The pointer the add-on handed to the component. Tests play the component's part by calling it
  // directly.
  ControlPointCallback* Callback() { return component_->callback(); }

  AddonLibrary addon_;
  // Every Browse and Search fails, so listing runs end at once, empty.
  ComPtr<FakeControlPoint> component_ =
      FakeControlPoint::Create([](const kv::testing::PageRequest&) {
        kv::testing::PageReply failure;
        failure.hr = E_FAIL;
        return failure;
      });
  // Holds one reference to the component while it is installed; the reference checks count on
  // that.
  std::unique_ptr<FakeControlPoint::Registration> registration_ = component_->Install();
};

TEST_F(Exports, NullContextAnswersZeroOrNull) {
  KvupnpContentInfo info{};
  info.index = 5;
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetServerCount)(nullptr), 0);
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetServer)(nullptr, 0), nullptr);
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetSelectedServer)(nullptr), nullptr);
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetSelectedGenre)(nullptr), 0);
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetContentCount)(nullptr), 0);
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetContentName)(nullptr, 0), nullptr);
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetContentFile)(nullptr, 0), nullptr);
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetSupplementInfo)(nullptr, 0), nullptr);
  KV_EXPORT(addon_, KVUPNP_GetContentItem)(nullptr, 0, &info);
  EXPECT_EQ(info.index, 5);  // nothing written
  KV_EXPORT(addon_, KVUPNP_SelectServer)(nullptr, "x");
  KV_EXPORT(addon_, KVUPNP_SelectGenre)(nullptr, 1);
  KV_EXPORT(addon_, KVUPNP_Start)(nullptr, OnListingDone, 0, OnServerRemoved, 1);
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_SetSupplementInfo)(nullptr), 0);
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_Delete)(nullptr), 0);
}

TEST_F(Exports, EmptyContextReadsNothingAndWritesAnEmptyRecord) {
  KvupnpContext* context = KV_EXPORT(addon_, KVUPNP_Create)();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetSelectedGenre)(context), KVUPNP_GENRE_VIDEO);
  EXPECT_STREQ(KV_EXPORT(addon_, KVUPNP_GetSelectedServer)(context), "");
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetContentCount)(context), 0);
  for (int32_t index : {-1, 0, 1}) EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetContentName)(context, index), nullptr);

  KvupnpContentInfo info{};
  info.hostField = 11;
  info.hostField2 = 22;
  KvStringAssign(&info.title, "stale");
  KV_EXPORT(addon_, KVUPNP_GetContentItem)(context, 3, &info);
  EXPECT_EQ(info.index, 3);
  EXPECT_STREQ(KvStringGet(&info.title), "");
  EXPECT_EQ(info.channel, 0);
  EXPECT_EQ(info.startTime.status, KV_DATETIME_INVALID);
  EXPECT_EQ(info.endTime.date, 0.0);
  EXPECT_EQ(info.hostField, 11);
  EXPECT_EQ(info.hostField2, 22);
  KvStringFree(&info.title);

  KV_EXPORT(addon_, KVUPNP_SelectGenre)(context, 7);
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetSelectedGenre)(context), 7);
  KV_EXPORT(addon_, KVUPNP_SelectServer)(context, nullptr);
  EXPECT_STREQ(KV_EXPORT(addon_, KVUPNP_GetSelectedServer)(context), "");
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_Delete)(context), 0);
}

TEST_F(Exports, StartCreatesTheComponentAndRegistersTheContext) {
  KvupnpContext* context = Started();
  EXPECT_TRUE(component_->discovering());
  ControlPointCallback* callback = Callback();
  // The context and the callback object share one address, so the host's handle and the
  // component's callback are the same object.
  ASSERT_EQ(callback, reinterpret_cast<ControlPointCallback*>(context));

  void* out = nullptr;
  EXPECT_EQ(callback->QueryInterface(IID_ControlPointCallback, &out), S_OK);
  EXPECT_EQ(out, callback);
  // The query added a reference, and 1 is left after giving it back. So there was a single
  // reference before, and the component's SetCallback did not lead to another.
  EXPECT_EQ(callback->Release(), 1u);
  EXPECT_EQ(callback->QueryInterface(IID_IUnknown, &out), S_OK);
  callback->Release();
  // A refused interface must also null the pointer, which still holds the callback from the query
  // before.
  EXPECT_EQ(callback->QueryInterface(IID_ControlPoint, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(callback->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  // Deleting the context has to stop discovery and give back the add-on's reference to the
  // component. What then remains beyond the test's own is the one held by registration_.
  KV_EXPORT(addon_, KVUPNP_Delete)(context);
  EXPECT_FALSE(component_->discovering());  // the last started context is gone
  EXPECT_EQ(OtherReferences(component_), 1u);  // only the registration's
}

int32_t CaptureMessage(void*, const char* text, const char* caption, uint32_t style);
std::string captured_text;
bool captured_caption_null = false;
// Starts at a value other than MB_OK, so the check on the style can pass only after the handler
// has run.
uint32_t captured_style = 0xFFFF;
// Answers as if the user had pressed OK, so Start goes on without a window.
int32_t CaptureMessage(void*, const char* text, const char* caption, uint32_t style) {
  captured_text = text;
  captured_caption_null = caption == nullptr;
  captured_style = style;
  return IDOK;
}

// Does not use the Exports fixture, which would register a working component; RefusingFactory
// takes that place. The context must stay usable after the failed start: it counts no servers and
// can be deleted.
TEST(ExportsWithoutComponent, StartShowsTheMessageAndKeepsNoCallbacks) {
  CoInitialize(nullptr);
  AddonLibrary addon;
  RefusingFactory refusing;
  KvSetMessageBoxHandler(CaptureMessage);
  KvupnpContext* context = KV_EXPORT(addon, KVUPNP_Create)();
  KV_EXPORT(addon, KVUPNP_Start)(context, OnListingDone, 0, OnServerRemoved, 1);
  // Takes the handler out again before the checks, so that it does not stay behind for later
  // tests.
  KvSetMessageBoxHandler(nullptr);
  EXPECT_EQ(captured_text, "Can't start Controlpoint for Media Server !");
  EXPECT_TRUE(captured_caption_null);
  EXPECT_EQ(captured_style, MB_OK);
  EXPECT_EQ(KV_EXPORT(addon, KVUPNP_GetServerCount)(context), 0);
  KV_EXPORT(addon, KVUPNP_Delete)(context);
  CoUninitialize();
}

TEST_F(Exports, DeviceEventsFillAndEmptyTheServerList) {
  KvupnpContext* context = Started();
  ControlPointCallback* callback = Callback();
  // The three types probe the match: the first is accepted, the second shows that letter case does
  // not matter, and the third, with version 2 at its end, is refused with E_FAIL.
  auto den = FakeMediaDevice::Create("uuid:den", "Pallomedia Server - DEN");
  auto loud = FakeMediaDevice::Create("uuid:loud", "Loud", "URN:SCHEMAS-UPNP-ORG:DEVICE:MEDIASERVER:1");
  auto renderer = FakeMediaDevice::Create("uuid:r", "R", "urn:schemas-upnp-org:device:MediaServer:2");

  EXPECT_EQ(callback->OnDeviceEvent(DeviceAdded, den.Get()), S_OK);
  EXPECT_EQ(callback->OnDeviceEvent(DeviceAdded, den.Get()), S_OK);  // announced again
  EXPECT_EQ(callback->OnDeviceEvent(DeviceAdded, loud.Get()), S_OK);
  EXPECT_EQ(callback->OnDeviceEvent(DeviceAdded, renderer.Get()), E_FAIL);
  // The same device that was refused as an addition gets S_OK under event code 3, and so does an
  // addition without a device. Neither makes an entry, as the count of 2 shows.
  EXPECT_EQ(callback->OnDeviceEvent(3, renderer.Get()), S_OK);
  EXPECT_EQ(callback->OnDeviceEvent(DeviceAdded, nullptr), S_OK);
  ASSERT_EQ(KV_EXPORT(addon_, KVUPNP_GetServerCount)(context), 2);
  // The part after the separator moves to the front, and the rest keeps its own separator:
  // "Pallomedia Server - DEN" becomes "DEN - Pallomedia Server - ". A name without one, such as
  // "Loud", stays as it is.
  EXPECT_STREQ(KV_EXPORT(addon_, KVUPNP_GetServer)(context, 0), "DEN - Pallomedia Server - ");
  EXPECT_STREQ(KV_EXPORT(addon_, KVUPNP_GetServer)(context, 1), "Loud");
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetServer)(context, 2), nullptr);
  // Two announcements left one reference, so the repeated one did not leak a second.
  EXPECT_EQ(OtherReferences(den), 1u);

  EXPECT_EQ(callback->OnDeviceEvent(DeviceRemoved, den.Get()), S_OK);
  EXPECT_EQ(servers_removed, 1);
  EXPECT_EQ(last_user, 4242);
  EXPECT_EQ(OtherReferences(den), 0u);
  EXPECT_EQ(callback->OnDeviceEvent(DeviceRemoved, den.Get()), S_OK);  // no such entry: still reported
  EXPECT_EQ(servers_removed, 2);
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetServerCount)(context), 1);

  // "Loud" was not removed by an event, so Delete itself has to release it.
  KV_EXPORT(addon_, KVUPNP_Delete)(context);
  EXPECT_EQ(OtherReferences(loud), 0u);
}

TEST_F(Exports, AReadyServerIsListedOnceAndReported) {
  KvupnpContext* context = Started();
  ControlPointCallback* callback = Callback();
  auto den = FakeMediaDevice::Create("uuid:den", "DEN");
  callback->OnDeviceEvent(DeviceAdded, den.Get());
  kv::com::Bstr udn("uuid:den");
  kv::com::Bstr unknown("uuid:nobody");
  // A UDN that is not in the list is answered with S_OK but starts no run; otherwise there would
  // be more than one report and two requests below.
  EXPECT_EQ(callback->OnServerReady(unknown.Get(), 0), S_OK);
  EXPECT_EQ(callback->OnServerReady(udn.Get(), 0), S_OK);
  // The run reports after OnServerReady has returned, so wait for it, at most 500 times 10 ms, or
  // 5 s.
  for (int i = 0; i < 500 && listings_done == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(listings_done, 1);
  EXPECT_EQ(last_user, 4242);
  // Search failed, so the browse from the root followed, and failed too.
  ASSERT_EQ(component_->requests().size(), 2u);
  EXPECT_EQ(component_->requests()[0].action, kv::testing::PageRequest::Action::kSearch);
  EXPECT_EQ(component_->requests()[1].action, kv::testing::PageRequest::Action::kBrowse);
  EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetContentCount)(context), 0);
  KV_EXPORT(addon_, KVUPNP_Delete)(context);
  // Deleting the context must not report the finished listing a second time.
  EXPECT_EQ(listings_done, 1);
}

TEST_F(Exports, SelectionDecidesWhichServerTheContentExportsRead) {
  KvupnpContext* context = Started();
  auto a = FakeMediaDevice::Create("uuid:a", "A");
  auto b = FakeMediaDevice::Create("uuid:b", "B");
  Callback()->OnDeviceEvent(DeviceAdded, a.Get());
  Callback()->OnDeviceEvent(DeviceAdded, b.Get());
  KV_EXPORT(addon_, KVUPNP_SelectServer)(context, "A");
  EXPECT_STREQ(KV_EXPORT(addon_, KVUPNP_GetSelectedServer)(context), "A");
  for (int32_t genre :
       {int32_t{KVUPNP_GENRE_VIDEO}, int32_t{KVUPNP_GENRE_PICTURE}, int32_t{KVUPNP_GENRE_MUSIC}, int32_t{7}}) {
    KV_EXPORT(addon_, KVUPNP_SelectGenre)(context, genre);
    EXPECT_EQ(KV_EXPORT(addon_, KVUPNP_GetContentCount)(context), 0);
  }
  KV_EXPORT(addon_, KVUPNP_Delete)(context);
}

}  // namespace
