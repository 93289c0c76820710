/*
 * Checks the order and the duplicate rule of ContentList in two ways. Named cases file a few
 * arrivals and compare the resulting titles with a written list, and a randomised test compares
 * all three fields with a plain linear walk that applies the same rule. Both go through FileAll,
 * which reads the list back by position, so insertion and At are tested together.
 */
#include "addon/model/content_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Arrival {
  const char* title;
  const char* start;
  const char* url;
};

// Copies the three texts that filing looks at; the remaining fields stay empty.
std::unique_ptr<ContentItem> MakeItem(const Arrival& a) {
  auto item = std::make_unique<ContentItem>();
  item->title = a.title;
  item->scheduledStart = a.start;
  item->resourceUrl = a.url;
  return item;
}

// The list in order after filing the arrivals in order: titles, or with
// all_fields each item as "title|start|locator".
std::vector<std::string> FileAll(const std::vector<Arrival>& arrivals, bool all_fields = false) {
  ContentList list;
  // The result of the insertion is ignored: a dropped arrival shows as a missing entry in the
  // output.
  for (const Arrival& a : arrivals) list.InsertContentItem(MakeItem(a));
  std::vector<std::string> out;
  for (size_t i = 0; i < list.size(); ++i) {
    const ContentItem* item = list.At(i);
    out.push_back(all_fields ? item->title + "|" + item->scheduledStart + "|" + item->resourceUrl : item->title);
  }
  return out;
}

// The name becomes part of the test's name, so it must be unique and use only characters
// GoogleTest accepts there, such as letters and digits.
struct OrderCase {
  const char* name;
  std::vector<Arrival> arrivals;
  std::vector<std::string> expected;
};

class ContentListOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ContentListOrder, FilesInStartThenTitleOrderAndDropsVisitedDuplicates) {
  EXPECT_EQ(FileAll(GetParam().arrivals), GetParam().expected);
}

// Each case settles one step of the rule. In DuplicateFurtherOnIsFiled the list is b, c when a
// arrives with c's locator: the walk stops at b without reaching c, so a is filed. In
// LongTitlesCompareInFull the titles first differ at their 25th byte, past the 23 bytes in the
// first three key words, so the fourth word decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentListOrder,
    ::testing::Values(
        OrderCase{"TitlesFoldCaseAndKeepArrivalOrder",
                  {{"beta", "", "u1"}, {"Alpha", "", "u2"}, {"alpha", "", "u3"}},
                  {"Alpha", "alpha", "beta"}},
        OrderCase{"StartTimesComeFirst",
                  {{"a", "", "u1"}, {"z", "2007-08-31T21:00:00", "u2"}, {"m", "2007-08-30T21:00:00", "u3"}},
                  {"m", "z", "a"}},
        OrderCase{"StartsDifferingLateComeBeforeTitles",
                  {{"a", "2007-08-31T21:00:00.5+09:00", "u1"}, {"b", "2007-08-31T21:00:00.5+08:00", "u2"}},
                  {"b", "a"}},
        OrderCase{"LongTitlesCompareInFull",
                  {{"same first twenty-three B", "", "u1"}, {"Same first twenty-three a", "", "u2"}},
                  {"Same first twenty-three a", "same first twenty-three B"}},
        OrderCase{"EqualStartsOrderByTitle",
                  {{"b", "2007-01-01", "u1"}, {"A", "2007-01-01", "u2"}},
                  {"A", "b"}},
        OrderCase{"FoldsOnlyAsciiLetters",
                  {{"_x", "", "u1"}, {"Zed", "", "u2"}},  // '_' (0x5F) sorts before 'z' (0x7A)
                  {"_x", "Zed"}},
        OrderCase{"DuplicateBeforeTheInsertionPointIsDropped",
                  {{"a", "", "same"}, {"b", "", "same"}},
                  {"a"}},
        OrderCase{"DuplicateAtTheInsertionPointIsDropped",
                  {{"b", "", "same"}, {"a", "", "same"}},
                  {"b"}},
        OrderCase{"DuplicateFurtherOnIsFiled",
                  {{"b", "", "u1"}, {"c", "", "same"}, {"a", "", "same"}},
                  {"a", "b", "c"}},
        OrderCase{"EmptyLocatorsCountAsEqual",
                  {{"x", "", ""}, {"y", "", ""}},
                  {"x"}},
        OrderCase{"EarliestEntryOfALocatorDecides",
                  // "same" stands at c and, after the third arrival, also at
                  // a; the fourth visits a first and is dropped.
                  {{"c", "", "same"}, {"b", "", "u1"}, {"a", "", "same"}, {"bb", "", "same"}},
                  {"a", "b", "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers the empty list, which has no blocks to search, and the index equal to the size, the first
// one out of range.
TEST(ContentList, AtOutOfRangeIsNull) {
  ContentList list;
  EXPECT_EQ(list.At(0), nullptr);
  list.InsertContentItem(MakeItem({"t", "", "u"}));
  EXPECT_NE(list.At(0), nullptr);
  EXPECT_EQ(list.At(1), nullptr);
}

// A straightforward walk from the head, as the filing rule is written, to
// check the fast list against on many random arrivals.
std::vector<std::string> WalkReference(const std::vector<Arrival>& arrivals) {
  std::vector<Arrival> list;
  auto fold = [](std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return s;
  };
  for (const Arrival& n : arrivals) {
    size_t i = 0;
    bool duplicate = false;
    for (; i < list.size(); ++i) {
      const Arrival& e = list[i];
      // Tested before the order, so that the item at which the walk stops still counts as visited.
      // Making a std::string compares the texts and not the pointers.
      if (std::string(e.url) == n.url) {
        duplicate = true;
        break;
      }
      const std::string ns = n.start, es = e.start;
      // An arrival with a start stops at the first item that has none or a later one. An arrival
      // without a start fails both this test and the next on started items and so walks past them.
      if (!ns.empty() && (es.empty() || es > ns)) break;
      // Strictly greater, so the walk passes items with an equal folded title and arrival order is
      // kept.
      if (es == ns && fold(e.title) > fold(n.title)) break;
    }
    if (!duplicate) list.insert(list.begin() + static_cast<long>(i), n);
  }
  std::vector<std::string> out;
  for (const Arrival& a : list) out.push_back(std::string(a.title) + "|" + a.start + "|" + a.url);
  return out;
}

TEST(ContentList, AgreesWithTheWalkFromTheHead) {
  // Short and long texts, with long common beginnings, so that every step
  // of the comparison is taken.
  static const char* kTitles[] = {"a", "B", "b", "A", "The same first thirty-one letters: x",
                                  "the same first thirty-one letters: Y"};
  // The two long starts share their first 23 bytes, all that a key holds, and so force the full
  // comparison. The long titles above do the same with 35 shared bytes, against the 31 kept for an
  // item without a start.
  static const char* kStarts[] = {"", "", "2007", "2007-08-31T21:00:00", "2007-08-31T21:05:00",
                                  "2007-08-31T21:00:00.5+09:00", "2007-08-31T21:00:00.5+08:00"};
  static const char* kUrls[] = {"u0", "u1", "u2", "u3", "u4", "u5", "u6"};
  // A fixed seed makes every run produce the same arrivals, so a failing round can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245 + 12345;
    // Takes the upper half because the low bits of such a generator repeat after short periods.
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 500; ++round) {
    std::vector<Arrival> arrivals;
    // Twelve arrivals over seven locators repeat a locator at least five times, so each round
    // exercises the duplicate rule. The arguments of next must match the array sizes. Braces fix
    // the order of the three calls from left to right.
    for (int k = 0; k < 12; ++k) arrivals.push_back({kTitles[next(6)], kStarts[next(7)], kUrls[next(7)]});
    // Compares all fields, since titles recur and titles alone could hide which of two arrivals
    // was kept.
    ASSERT_EQ(FileAll(arrivals, true), WalkReference(arrivals)) << "round " << round;
  }
}

}  // namespace
