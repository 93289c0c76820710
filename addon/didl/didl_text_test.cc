/*
 * Exercises the UTF-8 check, the repair and the matching that ignores ASCII case. The expected
 * repair is computed by a real round trip through UTF-16, so NarrowForm's shortcut is compared
 * with the conversion it stands in for.
 */
#include "addon/didl/didl_text.h"

#include <gtest/gtest.h>

#include "platform/text/utf.h"

namespace kv::didl {
namespace {

TEST(DidlTextTest, NarrowFormRepairsOnlyMalformedText) {
  struct Case {
    std::string in;
    bool valid;
  };
  // EF BF BD is U+FFFD itself and counts as valid, so text that was already repaired passes
  // unchanged.
  const Case cases[] = {
      {"", true},
      {"Title \xE2\x82\xAC", true},
      {"\xF0\x9F\x8E\xB5", true},
      {"\xEF\xBF\xBD", true},
      {"bad \xFF byte", false},
      {"\xC0\xAF", false},              // overlong
      {"\xED\xA0\x80", false},          // encoded surrogate
      {"\xF4\x90\x80\x80", false},      // above U+10FFFF
      {"cut \xE2\x82", false},          // truncated at the end
      {"\xE2\x82 cut", false},          // truncated in the middle
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.in), c.valid) << c.in;
    const std::string expected = kv::text::Utf16ToUtf8(kv::text::Utf8ToUtf16(c.in));
    EXPECT_EQ(NarrowForm(c.in), expected) << c.in;
    if (c.valid) {
      EXPECT_EQ(NarrowForm(c.in), c.in);
    }
  }
}

// "dc:titles" and "dc:titl" differ from the text only in length: the longer one fails at the check
// after the loop, the shorter one at the terminator check inside it.
TEST(DidlTextTest, AsciiCaseFolding) {
  EXPECT_TRUE(EqualsIgnoreAsciiCase("dc:title", "DC:Title"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("dc:title", "dc:titles"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("dc:title", "dc:titl"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("\xC3\xA9", "\xC3\x89"));  // only ASCII letters fold
  EXPECT_TRUE(ContainsIgnoreAsciiCase("OBJECT.CONTAINER.storageFolder", "object.container"));
  EXPECT_TRUE(ContainsIgnoreAsciiCase("x object.Container", "object.container"));
  EXPECT_FALSE(ContainsIgnoreAsciiCase("object.containe", "object.container"));
  EXPECT_FALSE(ContainsIgnoreAsciiCase("object.item", "object.container"));
}

}  // namespace
}  // namespace kv::didl
