#include <gtest/gtest.h>

#include <string>

#include "include/kvshared.h"
#include "platform/text/ole_datetime.h"
#include "platform/text/utf.h"

namespace {

struct Utf8Case {
  std::string input;
  std::u16string expected;
};

class Utf8ToUtf16Cases : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16Cases, ReplacesEachInvalidSequence) {
  EXPECT_EQ(kv::text::Utf8ToUtf16(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUtf16Cases,
    ::testing::Values(Utf8Case{"plain", u"plain"},
                      Utf8Case{"\xc3\xa9\xe6\x97\xa5", u"\u00e9\u65e5"},
                      Utf8Case{"\xf0\x9f\x8e\xb5", u"\U0001F3B5"},           // outside the BMP: a pair
                      Utf8Case{"a\xff" "b", u"a\uFFFDb"},                    // invalid lead byte
                      Utf8Case{"\xc0\xaf", u"\uFFFD\uFFFD"},                 // overlong form
                      Utf8Case{"\xe0\x80\xaf", u"\uFFFD\uFFFD\uFFFD"},       // overlong, three bytes
                      Utf8Case{"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},        // encoded surrogate
                      Utf8Case{"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
                      Utf8Case{"\xe6\x97", u"\uFFFD"},                        // cut off at the end
                      Utf8Case{"\xe6" "a", u"\uFFFDa"},                       // continuation missing
                      Utf8Case{std::string("a\0b", 3), std::u16string(u"a\0b", 3)}));

TEST(Utf16ToUtf8, ReplacesUnpairedSurrogates) {
  EXPECT_EQ(kv::text::Utf16ToUtf8(u"\u00e9\U0001F3B5"), "\xc3\xa9\xf0\x9f\x8e\xb5");
  EXPECT_EQ(kv::text::Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xef\xbf\xbd");
  EXPECT_EQ(kv::text::Utf16ToUtf8(std::u16string({u'\xDC00', u'a'})), "\xef\xbf\xbd" "a");
  EXPECT_EQ(kv::text::Utf16ToUtf8(std::u16string({u'\xD800', u'\xD800', u'\xDC00'})), "\xef\xbf\xbd\xf0\x90\x80\x80");
  EXPECT_EQ(kv::text::Utf16Length(nullptr), 0u);
  EXPECT_EQ(kv::text::Utf16Length(u"abc"), 3u);
}

TEST(SharedString, OwnsACopyUntilFreed) {
  KvString s{};
  EXPECT_STREQ(KvStringGet(&s), "");
  char text[] = "title";
  EXPECT_EQ(KvStringAssign(&s, text), 0);
  text[0] = 'X';
  EXPECT_STREQ(KvStringGet(&s), "title");
  EXPECT_EQ(KvStringAssign(&s, nullptr), 0);
  EXPECT_EQ(s.text, nullptr);
  KvStringAssign(&s, "again");
  KvStringFree(&s);
  EXPECT_EQ(s.text, nullptr);
  EXPECT_EQ(KvStringAssign(nullptr, "x"), -1);
  EXPECT_STREQ(KvStringGet(nullptr), "");
}

struct DateCase {
  int y, mo, d, h, mi, s;
  bool valid;
};

class MakeOleDateTimeCases : public ::testing::TestWithParam<DateCase> {};

TEST_P(MakeOleDateTimeCases, ValidatesLikeTheClassLibrary) {
  const DateCase& c = GetParam();
  const KvOleDateTime value = kv::text::MakeOleDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s);
  EXPECT_EQ(value.status, c.valid ? KV_DATETIME_VALID : KV_DATETIME_INVALID);
  if (!c.valid) {
    EXPECT_EQ(value.date, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeOleDateTimeCases,
                         ::testing::Values(DateCase{100, 1, 1, 0, 0, 0, true}, DateCase{99, 12, 31, 0, 0, 0, false},
                                           DateCase{9999, 12, 31, 23, 59, 59, true},
                                           DateCase{10000, 1, 1, 0, 0, 0, false},
                                           DateCase{2004, 2, 29, 0, 0, 0, true}, DateCase{2100, 2, 29, 0, 0, 0, false},
                                           DateCase{2007, 6, 31, 0, 0, 0, false}, DateCase{2007, 0, 1, 0, 0, 0, false},
                                           DateCase{2007, 1, 0, 0, 0, 0, false}, DateCase{2007, 1, 1, -1, 0, 0, false},
                                           DateCase{2007, 1, 1, 0, 0, -1, false}));

TEST(MakeOleDateTime, CountsDaysFromTheEndOf1899) {
  EXPECT_DOUBLE_EQ(kv::text::MakeOleDateTime(1899, 12, 30, 0, 0, 0).date, 0.0);
  EXPECT_DOUBLE_EQ(kv::text::MakeOleDateTime(1900, 1, 1, 12, 0, 0).date, 2.5);
  EXPECT_DOUBLE_EQ(kv::text::MakeOleDateTime(1899, 12, 28, 18, 0, 0).date, -2.75);
  EXPECT_DOUBLE_EQ(kv::text::MakeOleDateTime(100, 1, 1, 0, 0, 0).date, -657434.0);
}

}  // namespace
