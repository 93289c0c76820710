/*
 * Checks how the context names, selects and drops servers, without starting a component. The tests
 * add servers directly or report fake devices through OnDeviceEvent, then look at the list and at
 * the server that the selection resolves to. The selection is a stored name looked up on demand,
 * so it can outlive the server it names.
 */
#include "addon/session/addon_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addon/listing/testing/fake_control_point.h"

namespace {

using kv::testing::FakeMediaDevice;

class Selection : public ::testing::Test {
 protected:
  AddonContext context_;
};

TEST_F(Selection, FindsTheSelectedNameElseTheLastEntry) {
  EXPECT_EQ(context_.FindSelectedServer(), nullptr);  // no servers
  context_.AddServerIfAbsent("uuid:a", "A", nullptr);
  context_.AddServerIfAbsent("uuid:b", "B", nullptr);
  EXPECT_EQ(context_.ServerCount(), 2);

  struct Case {
    const char* selected;
    const char* expected;
  } cases[] = {
      {"", "B"},    // nothing selected: the server found last
      {"A", "A"},
      {"nope", "B"},
      {"a", "B"},   // case counts
      {"A ", "B"},  // so does a trailing blank
  };
  // Only an exact match of the display name counts; any other text resolves to the entry added
  // last, here B.
  for (const Case& c : cases) {
    context_.SelectServer(c.selected);
    EXPECT_EQ(context_.FindSelectedServer()->displayName(), c.expected) << c.selected;
  }
}

TEST_F(Selection, ARemovedSelectionFallsBackToTheLastRemaining) {
  context_.AddServerIfAbsent("uuid:a", "A", nullptr);
  context_.AddServerIfAbsent("uuid:b", "B", nullptr);
  context_.AddServerIfAbsent("uuid:c", "C", nullptr);
  context_.SelectServer("C");
  EXPECT_TRUE(context_.RemoveServer("uuid:c"));
  EXPECT_EQ(context_.FindSelectedServer()->displayName(), "B");
  // Only the lookup falls back to B; the stored name does not change when its server goes.
  EXPECT_EQ(context_.selectedServer(), "C");  // the selection itself is kept
  EXPECT_FALSE(context_.RemoveServer("uuid:c"));
  context_.RemoveServer("uuid:a");
  context_.RemoveServer("uuid:b");
  EXPECT_EQ(context_.FindSelectedServer(), nullptr);
}

TEST_F(Selection, NullNameSelectsNothingAndAnyGenreIsKept) {
  context_.SelectServer("A");
  context_.SelectServer(nullptr);
  EXPECT_EQ(context_.selectedServer(), "");
  context_.SelectGenre(7);
  EXPECT_EQ(context_.selectedGenre(), 7);
}

TEST_F(Selection, AServerIsAddedOncePerUdn) {
  EXPECT_TRUE(context_.AddServerIfAbsent("uuid:a", "A", nullptr));
  // The udn alone decides: the second call is refused although its name differs, and the first
  // name stays.
  EXPECT_FALSE(context_.AddServerIfAbsent("uuid:a", "A2", nullptr));
  EXPECT_EQ(context_.ServerCount(), 1);
  EXPECT_STREQ(context_.ServerName(0), "A");
  // With one server, index 1 is just past the end and -1 just before the start; both give null
  // rather than a neighbouring entry.
  EXPECT_EQ(context_.ServerName(1), nullptr);
  EXPECT_EQ(context_.ServerName(-1), nullptr);
}

// The display names of the list, in order, joined by '|'.
std::string Names(const AddonContext& context) {
  std::string names;
  // The separator goes before each name but the first, so an empty list gives an empty string.
  for (int32_t i = 0; i < context.ServerCount(); ++i) names += std::string(i ? "|" : "") + context.ServerName(i);
  return names;
}

TEST_F(Selection, ServersWithOneFriendlyNameAreEachSelectable) {
  // Holds a reference to every fake device until the test ends.
  std::vector<kv::com::ComPtr<FakeMediaDevice>> devices;
  const auto report = [&](int32_t kind, const char* udn, const char* friendly_name) {
    devices.push_back(FakeMediaDevice::Create(udn, friendly_name));
    EXPECT_EQ(context_.OnDeviceEvent(kind, devices.back().Get()), S_OK);
  };
  report(DeviceAdded, "uuid:1", "Pallomedia Server - DEN");
  report(DeviceAdded, "uuid:2", "Pallomedia Server - DEN");
  report(DeviceAdded, "uuid:2", "Pallomedia Server - DEN");  // reported twice: one entry
  report(DeviceAdded, "uuid:3", "Den");                      // case counts: not the same name
  report(DeviceAdded, "uuid:4", "Pallomedia Server - DEN");
  // The two blanks before "(2)" are the table row's trailing blank and the one that starts the
  // suffix. uuid:4 gets (3) because the plain name and (2) are both taken.
  EXPECT_EQ(Names(context_),
            "DEN - Pallomedia Server - |DEN - Pallomedia Server -  (2)|Den|DEN - Pallomedia Server -  (3)");

  context_.SelectServer("DEN - Pallomedia Server -  (2)");
  EXPECT_EQ(context_.FindSelectedServer()->udn(), "uuid:2");

  // The names stay while their servers are present; a freed name is given
  // again, and a name that is itself a suffixed one is made unique too.
  report(DeviceRemoved, "uuid:1", "Pallomedia Server - DEN");
  // This friendly name starts with no known prefix, so it stays whole. uuid:2 already bears it, so
  // it gets a further " (2)".
  report(DeviceAdded, "uuid:5", "DEN - Pallomedia Server -  (2)");
  // The removal of uuid:1 freed the plain name, so uuid:6 gets it without a suffix, though it
  // stands last in the list.
  report(DeviceAdded, "uuid:6", "Pallomedia Server - DEN");
  EXPECT_EQ(Names(context_),
            "DEN - Pallomedia Server -  (2)|Den|DEN - Pallomedia Server -  (3)|DEN - Pallomedia Server -  (2) (2)|"
            "DEN - Pallomedia Server - ");
  // uuid:2 kept its name through these changes, so the selection made above still finds it.
  EXPECT_EQ(context_.FindSelectedServer()->udn(), "uuid:2");
}

}  // namespace
