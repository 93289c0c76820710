#include "addon/listing/page_fingerprint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A page-like text long enough for several stripes and a tail.
std::u16string Page(size_t size) {
  std::u16string text;
  for (size_t i = 0; i < size; ++i) text.push_back(static_cast<char16_t>(u'a' + (i * 7) % 26));
  return text;
}

TEST(PageFingerprintTest, EqualTextsAgree) {
  for (size_t size : {0u, 1u, 31u, 32u, 33u, 1000u}) {
    EXPECT_EQ(PageFingerprint::Of(Page(size)), PageFingerprint::Of(Page(size))) << size;
  }
}

TEST(PageFingerprintTest, EveryChangedUnitTells) {
  const std::u16string page = Page(1003);  // 31 stripes of 32 units and a tail of 11
  const PageFingerprint original = PageFingerprint::Of(page);
  for (size_t at = 0; at < page.size(); ++at) {
    for (char16_t change : {char16_t{1}, char16_t{0x100}, char16_t{0x8000}}) {
      std::u16string changed = page;
      changed[at] = static_cast<char16_t>(changed[at] ^ change);
      ASSERT_NE(PageFingerprint::Of(changed), original) << at << " " << static_cast<int>(change);
    }
  }
  // Two units swapped, a unit moved between lanes.
  std::u16string swapped = page;
  std::swap(swapped[0], swapped[4]);
  EXPECT_NE(PageFingerprint::Of(swapped), original);
}

TEST(PageFingerprintTest, LengthCounts) {
  EXPECT_NE(PageFingerprint::Of(u""), PageFingerprint::Of(std::u16string(1, u'\0')));
  EXPECT_NE(PageFingerprint::Of(Page(64)), PageFingerprint::Of(Page(65)));
}

}  // namespace
