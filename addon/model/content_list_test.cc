#include "addon/model/content_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "addon/model/media_server_entry.h"

namespace {

struct Arrival {
  const char* title;
  const char* start;
  const char* url;
};

ContentItem MakeItem(const Arrival& a) {
  ContentItem item;
  item.title = a.title;
  item.scheduledStart = a.start;
  item.resourceUrl = a.url;
  return item;
}

std::string Fields(const ContentItem& item) {
  return std::string(item.title) + "|" + std::string(item.scheduledStart) + "|" + std::string(item.resourceUrl);
}

// The list in order after filing the arrivals in order: titles, or with
// all_fields each item as "title|start|locator".
std::vector<std::string> FileAll(const std::vector<Arrival>& arrivals, bool all_fields = false) {
  ContentList list;
  for (const Arrival& a : arrivals) list.InsertContentItem(MakeItem(a));
  std::vector<std::string> out;
  ContentItem item;
  for (size_t i = 0; list.At(i, &item); ++i) out.push_back(all_fields ? Fields(item) : std::string(item.title));
  EXPECT_EQ(out.size(), list.size());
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

TEST(ContentList, AtOutOfRangeIsFalse) {
  ContentList list;
  ContentItem item;
  EXPECT_FALSE(list.At(0, &item));
  list.InsertContentItem(MakeItem({"t", "", "u"}));
  EXPECT_TRUE(list.At(0, &item));
  EXPECT_FALSE(list.At(1, &item));
}

TEST(ContentList, KeepsEveryTextZeroTerminated) {
  ContentList list;
  ContentItem in;
  in.title = "title";
  in.objectId = "id";
  in.resourceUrl = "http://h/1";
  in.supplementInfo = "video/avi\r\n\r\n\r\n1\r\n";
  in.channelNr = "7";
  in.scheduledStart = std::string_view("2007\0x", 6);  // an inner zero byte counts
  in.scheduledEnd = "";
  const std::string long_title(20000, 'x');  // a record of a chunk of its own, a length of three varint bytes
  ContentItem in2 = in;
  in2.title = long_title;
  in2.resourceUrl = "http://h/2";
  ASSERT_TRUE(list.InsertContentItem(in));
  ASSERT_TRUE(list.InsertContentItem(in2));
  for (size_t i = 0; i < 2; ++i) {
    ContentItem out;
    ASSERT_TRUE(list.At(i, &out));
    const ContentItem& want = out.title == in.title ? in : in2;
    const std::string_view texts[] = {out.title, out.objectId, out.resourceUrl, out.supplementInfo,
                                      out.channelNr, out.scheduledStart, out.scheduledEnd};
    const std::string_view wanted[] = {want.title, want.objectId, want.resourceUrl, want.supplementInfo,
                                       want.channelNr, want.scheduledStart, want.scheduledEnd};
    for (size_t k = 0; k < std::size(texts); ++k) {
      EXPECT_EQ(texts[k], wanted[k]) << k;
      ASSERT_NE(texts[k].data(), nullptr) << k;
      EXPECT_EQ(texts[k].data()[texts[k].size()], '\0') << k;
    }
  }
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

// Differential test on long random streams, filed through a server entry in
// batches of several sizes, against the walk from the head, list by list.
struct Stream {
  struct Item {
    Genre genre;
    std::string title, start, url;
  };
  std::vector<Item> items;
};

// Titles from a small alphabet with case variants, so that equal titles,
// titles equal but for case and long common beginnings (past the 15 bytes
// a key holds) are frequent; starts from a pool with equal beginnings;
// locators from a pool a third as large as the stream, and the empty one.
Stream MakeStream(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
  static const char* kStarts[] = {"", "", "", "2007-08-31T21:00:00", "2007-08-31T21:00:00.5+09:00",
                                  "2007-08-31T21:05:00", "2007-08-31T21:0", "2007", "2008-01-01T00:00:00"};
  static const char* kStems[] = {"", "the same first fifteen", "The Same First Fifteen", "track "};
  Stream stream;
  for (size_t i = 0; i < size; ++i) {
    Stream::Item item;
    item.genre = static_cast<Genre>(below(3));
    item.title = kStems[below(std::size(kStems))];
    for (size_t k = below(4); k > 0; --k) item.title += "aAbB"[below(4)];
    item.start = kStarts[below(std::size(kStarts))];
    const size_t url = below(size / 3 + 2);
    item.url = url == 0 ? "" : "http://h/" + std::to_string(url);
    stream.items.push_back(std::move(item));
  }
  return stream;
}

std::vector<std::string> WalkReference(const Stream& stream, Genre genre) {
  std::vector<Arrival> arrivals;
  for (const Stream::Item& item : stream.items) {
    if (item.genre == genre) arrivals.push_back({item.title.c_str(), item.start.c_str(), item.url.c_str()});
  }
  return WalkReference(arrivals);
}

std::vector<std::string> ListOf(const MediaServerEntry& entry, Genre genre) {
  std::vector<std::string> out;
  for (int32_t i = 0; entry.ReadItem(genre, i, [&](const ContentItem& item) { out.push_back(Fields(item)); }); ++i) {
  }
  EXPECT_EQ(static_cast<int32_t>(out.size()), entry.ContentCount(genre));
  return out;
}

TEST(ContentList, FilesLongStreamsInBatchesAsTheWalkFromTheHeadDoes) {
  struct Case {
    size_t items, batch;
    uint32_t seed;
  };
  // 6,000 items fill several nodes of leaves, so that leaves and nodes split.
  const Case cases[] = {{300, 1, 1}, {300, 7, 2}, {2000, 1000, 3}, {6000, 1, 4}, {6000, 1000, 5}};
  for (const Case& c : cases) {
    const Stream stream = MakeStream(c.items, c.seed);
    MediaServerEntry entry("server", "uuid:s", {}, nullptr, 0);
    ContentBatch batch;
    for (const Stream::Item& item : stream.items) {
      ContentItem view;
      view.title = item.title;
      view.scheduledStart = item.start;
      view.resourceUrl = item.url;
      batch.Add(item.genre, view);
      if (batch.size() == c.batch) entry.FileBatch(batch);
    }
    entry.FileBatch(batch);
    EXPECT_TRUE(batch.empty());
    for (Genre genre : {Video, Music, Picture}) {
      ASSERT_EQ(ListOf(entry, genre), WalkReference(stream, genre))
          << c.items << " items in batches of " << c.batch << ", genre " << genre;
    }
  }
}

}  // namespace
