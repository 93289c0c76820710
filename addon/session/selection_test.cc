#include <gtest/gtest.h>

#include "addon/session/addon_context.h"

namespace {

std::shared_ptr<MediaServerEntry> MakeEntry(const char* name, const char* udn) {
  return std::make_shared<MediaServerEntry>(name, udn, nullptr, nullptr, 0);
}

class Selection : public ::testing::Test {
 protected:
  AddonContext context_;
};

TEST_F(Selection, FindsTheSelectedNameElseTheLastEntry) {
  EXPECT_EQ(context_.FindSelectedServer(), nullptr);  // no servers
  context_.AddServerIfAbsent(MakeEntry("A", "uuid:a"));
  context_.AddServerIfAbsent(MakeEntry("B", "uuid:b"));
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
  for (const Case& c : cases) {
    context_.SelectServer(c.selected);
    EXPECT_EQ(context_.FindSelectedServer()->displayName(), c.expected) << c.selected;
  }
}

TEST_F(Selection, ARemovedSelectionFallsBackToTheLastRemaining) {
  context_.AddServerIfAbsent(MakeEntry("A", "uuid:a"));
  context_.AddServerIfAbsent(MakeEntry("B", "uuid:b"));
  context_.AddServerIfAbsent(MakeEntry("C", "uuid:c"));
  context_.SelectServer("C");
  EXPECT_TRUE(context_.RemoveServer("uuid:c"));
  EXPECT_EQ(context_.FindSelectedServer()->displayName(), "B");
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
  EXPECT_TRUE(context_.AddServerIfAbsent(MakeEntry("A", "uuid:a")));
  EXPECT_FALSE(context_.AddServerIfAbsent(MakeEntry("A2", "uuid:a")));
  EXPECT_EQ(context_.ServerCount(), 1);
  EXPECT_STREQ(context_.ServerName(0), "A");
  EXPECT_EQ(context_.ServerName(1), nullptr);
  EXPECT_EQ(context_.ServerName(-1), nullptr);
}

}  // namespace
