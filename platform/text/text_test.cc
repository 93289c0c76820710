#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "include/kvshared.h"
#include "platform/text/integer.h"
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

// Literals are split where a hex digit follows a hex escape, since the escape would otherwise
// swallow it. E0 80 AF gives three replacements because 80 is not allowed after E0 and each byte
// then fails alone; E6 97 gives one because 97 is a valid continuation. The last row passes
// lengths, as the text holds a NUL.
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

struct Utf16Case {
  std::u16string input;
  std::string expected;
};

// Each special unit or pair, alone and at every position of a run of ASCII
// long enough to cross two eight-unit blocks, so that both the unit-by-unit
// path and the block path meet it.
std::vector<Utf16Case> Utf16Cases() {
  const Utf16Case specials[] = {
      {u"\u00e9", "\xc3\xa9"},
      {u"\u007f", "\x7f"},
      {u"\u0080", "\xc2\x80"},
      {u"\u07ff", "\xdf\xbf"},
      {u"\u0800", "\xe0\xa0\x80"},
      {u"\uffff", "\xef\xbf\xbf"},
      {u"\U0001F3B5", "\xf0\x9f\x8e\xb5"},              // a proper pair
      {std::u16string(1, u'\xD800'), "\xef\xbf\xbd"},     // lone high surrogate
      {std::u16string(1, u'\xDC00'), "\xef\xbf\xbd"},     // lone low surrogate
      {std::u16string({u'\xD800', u'\xD800', u'\xDC00'}), "\xef\xbf\xbd\xf0\x90\x80\x80"},
      {std::u16string({u'\xDC00', u'\xD800'}), "\xef\xbf\xbd\xef\xbf\xbd"},  // reversed pair
  };
  std::vector<Utf16Case> cases = {{u"", ""},
                                  {u"<DIDL-Lite>plain ASCII</DIDL-Lite>", "<DIDL-Lite>plain ASCII</DIDL-Lite>"}};
  for (const Utf16Case& special : specials) {
    cases.push_back(special);
    for (size_t before = 0; before <= 17; ++before) {
      const size_t after = 17 - before;
      cases.push_back({std::u16string(before, u'a') + special.input + std::u16string(after, u'b'),
                       std::string(before, 'a') + special.expected + std::string(after, 'b')});
    }
  }
  // A high surrogate cut off by the end of the text, after a full block.
  cases.push_back({std::u16string(8, u'x') + u'\xDBFF', std::string(8, 'x') + "\xef\xbf\xbd"});
  return cases;
}

TEST(Utf16ToUtf8, ReplacesUnpairedSurrogatesOnEitherPath) {
  for (const Utf16Case& c : Utf16Cases()) {
    EXPECT_EQ(kv::text::Utf16ToUtf8(c.input), c.expected);
    std::string buffer(kv::text::Utf8Capacity(c.input.size()) + 1, '#');
    ASSERT_EQ(kv::text::WriteUtf8(c.input, buffer.data()), c.expected.size());
    EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected);
  }
  EXPECT_EQ(kv::text::Utf16Length(nullptr), 0u);
  EXPECT_EQ(kv::text::Utf16Length(u"abc"), 3u);
}

TEST(Utf16ToUtf8, TheCapacityHoldsTheLongestForm) {
  // Three bytes a unit is the most: BMP units above U+07FF and replaced
  // surrogates take three, a pair takes four for two units.
  const std::u16string widest(64, u'\uffff');
  std::string buffer(kv::text::Utf8Capacity(widest.size()) + 1, '#');
  EXPECT_EQ(kv::text::WriteUtf8(widest, buffer.data()), kv::text::Utf8Capacity(widest.size()));
  EXPECT_EQ(buffer.back(), '#');
  const std::u16string lone(64, u'\xDBFF');
  EXPECT_EQ(kv::text::WriteUtf8(lone, buffer.data()), kv::text::Utf8Capacity(lone.size()));
  EXPECT_EQ(buffer.back(), '#');
}

TEST(ParseLeadingInteger, ReadsLikeAtoiAndSaturates) {
  struct Case {
    std::string_view text;
    int64_t as64;
    int32_t as32;
  };
  const Case cases[] = {
      {"42", 42, 42},
      {" \t\n\v\f\r42", 42, 42},  // every white-space character C skips
      {"+7x", 7, 7},
      {"-5", -5, -5},
      {"12:30", 12, 12},                 // stops at the first non-digit
      {"", 0, 0},
      {"abc", 0, 0},
      {"-", 0, 0},
      {"+-3", 0, 0},                     // one sign only
      {"- 3", 0, 0},                     // no blank after the sign
      {"\xc2\xa0" "5", 0, 0},            // a UTF-8 no-break space is not white space
      {"2147483647", 2147483647, INT32_MAX},
      {"2147483648", 2147483648, INT32_MAX},
      {"-2147483649", -2147483649, INT32_MIN},
      {"9223372036854775807", INT64_MAX, INT32_MAX},
      {"9223372036854775808", INT64_MAX, INT32_MAX},
      {"-9223372036854775808", INT64_MIN, INT32_MIN},
      {"-99999999999999999999999", INT64_MIN, INT32_MIN},
      {"000000000000000000000000012", 12, 12},  // leading zeros never saturate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kv::text::ParseLeadingInt64(c.text), c.as64) << c.text;
    EXPECT_EQ(kv::text::ParseLeadingInt32(c.text), c.as32) << c.text;
  }
  // The text's end is its view's end, not a terminator.
  EXPECT_EQ(kv::text::ParseLeadingInt64(std::string_view("123456", 3)), 123);
}

TEST(SharedString, OwnsACopyUntilFreed) {
  KvString s{};
  EXPECT_STREQ(KvStringGet(&s), "");
  char text[] = "title";
  EXPECT_EQ(KvStringAssign(&s, text), 0);
  // Changing the source must not reach the string, which holds its own copy.
  text[0] = 'X';
  EXPECT_STREQ(KvStringGet(&s), "title");
  EXPECT_EQ(KvStringAssign(&s, nullptr), 0);
  // The empty string is stored as null, not as an allocated "".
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
    // 0.0 is also the valid date 30 December 1899, so only the status tells the two apart.
    EXPECT_EQ(value.date, 0.0);
  }
}

// Rows sit on both sides of each year limit. 2004 has a 29 February, while 2100 has none because a
// century year must divide by 400.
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
  // 28 December is day -2 and 18:00 is 0.75, which is subtracted before the epoch: -2.75.
  EXPECT_DOUBLE_EQ(kv::text::MakeOleDateTime(1899, 12, 28, 18, 0, 0).date, -2.75);
  EXPECT_DOUBLE_EQ(kv::text::MakeOleDateTime(100, 1, 1, 0, 0, 0).date, -657434.0);
}

}  // namespace
