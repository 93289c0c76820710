/*
 * Drives ListServerContent on the test's own thread against a scripted component, then checks
 * which requests it sent and which items it filed. A Server, or a bare script, turns a PageRequest
 * into a PageReply; Serve puts it into the fake, Run performs one whole run and checks how it
 * ended, and Requests, Titles and Locators turn the outcome into values that are easy to compare.
 * The entry, the limits and the stop source belong to the fixture, so a test sets limits before
 * Run, and a second Run works on the same entry.
 */
#include "addon/listing/listing_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "addon/listing/testing/fake_control_point.h"
#include "addon/model/media_server_entry.h"
#include "platform/com/apartment.h"

namespace {

using kv::testing::FakeControlPoint;
using kv::testing::MakeResultText;
using kv::testing::PageReply;
using kv::testing::PageRequest;
using Action = PageRequest::Action;

// The name serves as id, title and locator, so a test can recognise the item by whichever of them
// it reads. It goes into the XML unescaped and must hold no markup characters.
std::string Video(const std::string& name) {
  return "<item id=\"" + name + "\"><dc:title>" + name +
         "</dc:title><upnp:class>object.item.videoItem</upnp:class>"
         "<res protocolInfo=\"http-get:*:video/avi:*\">http://h/" +
         name + "</res></item>";
}

// An item of a view that stands for the object `ref`, with its own id and locator.
std::string Reference(const std::string& id, const std::string& ref, const std::string& title) {
  return "<item id=\"" + id + "\" refID=\"" + ref + "\"><dc:title>" + title +
         "</dc:title><upnp:class>object.item.videoItem</upnp:class>"
         "<res protocolInfo=\"http-get:*:video/avi:*\">http://h/" +
         id + "</res></item>";
}

std::string Container(const std::string& id) {
  return "<container id=\"" + id + "\"><dc:title>" + id +
         "</dc:title><upnp:class>object.container.storageFolder</upnp:class></container>";
}

std::vector<std::string> Videos(const std::string& prefix, int count) {
  std::vector<std::string> videos;
  for (int i = 0; i < count; ++i) videos.push_back(Video(prefix + std::to_string(i)));
  return videos;
}

std::string PageOf(const std::vector<std::string>& objects, uint32_t start, uint32_t count) {
  std::string text = "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\">";
  for (uint32_t i = start; i < objects.size() && i < start + count; ++i) text += objects[i];
  return text + "</DIDL-Lite>";
}

// Both clamps matter: a start beyond the end becomes the size, so size - start cannot wrap. With
// 2500 objects and 1000 requested, start 2000 returns 500 and start 2500 a document without
// objects. A total of 0 plays a server that does not report one.
PageReply Slice(const std::vector<std::string>& objects, const PageRequest& request, bool report_total) {
  const uint32_t size = static_cast<uint32_t>(objects.size());
  const uint32_t start = std::min(request.startingIndex, size);
  const uint32_t returned = std::min(request.requestedCount, size - start);
  return {S_OK, MakeResultText(PageOf(objects, start, returned)), returned, report_total ? size : 0};
}

// A content directory: the flat search result and the browse tree.
struct Server {
  bool searchable = true;
  bool reportTotal = true;
  uint32_t searchFailsAt = UINT32_MAX;  // starting index of a failing Search
  std::vector<std::string> searchResult;
  // Children by container id, in document order. A browse of an id without an entry here fails,
  // just like one named in failingContainers.
  std::map<std::string, std::vector<std::string>> containers;
  std::set<std::string> failingContainers;
  std::set<std::string> ignoreStartingIndex;  // always answer the first page

  // reportTotal and searchFailsAt shape Search replies alone; a successful browse reply carries
  // the total in any case.
  PageReply Answer(const PageRequest& request) const {
    if (request.action == Action::kSearch) {
      if (!searchable || request.startingIndex >= searchFailsAt) return {E_FAIL, nullptr, 0, 0};
      return Slice(searchResult, request, reportTotal);
    }
    auto it = containers.find(request.objectId);
    if (it == containers.end() || failingContainers.contains(request.objectId)) return {E_FAIL, nullptr, 0, 0};
    PageRequest asked = request;
    if (ignoreStartingIndex.contains(request.objectId)) asked.startingIndex = 0;
    return Slice(it->second, asked, true);
  }
};

// File-scope state, because OnListingDone is a free function that gets just an integer as context.
// SetUp resets the counter, which tests in one process share.
std::atomic<int> listing_done_calls{0};
std::atomic<int32_t> listing_done_user{0};
void OnListingDone(int32_t a, int32_t b, int32_t c, int32_t user) {
  if (a == 0 && b == 0 && c == 0) listing_done_user = user;
  ++listing_done_calls;
}

class ListingRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The run's own CoInitialize nests inside this one. COM reports such a repeated call with
    // S_FALSE, a success code above zero, so success is tested by sign and not by equality with
    // S_OK.
    ASSERT_GE(CoInitialize(nullptr), 0);
    listing_done_calls = 0;
  }
  void TearDown() override { CoUninitialize(); }

  // The runs' component becomes a fake answering with script.
  void Serve(kv::testing::PageScript script) { fake_ = FakeControlPoint::Create(std::move(script)); }
  void Serve(const Server& server) {
    // The script reads this copy at every request, so a test can alter server_ between two runs
    // without calling Serve again; changes to the caller's own object have no effect.
    server_ = server;
    Serve([this](const PageRequest& r) { return server_.Answer(r); });
  }

  // One whole run on this thread.
  void Run() {
    // Before any Serve the pointer is empty and the run gets a null component. The callback count
    // is compared with a running total: a second run in one test expects 2, which catches a run
    // that reports twice or not at all.
    ListServerContent(entry_, fake_.Get(), limits_, stop_.get_token());
    EXPECT_EQ(entry_.listingState(), ListingState::Listed);
    EXPECT_EQ(listing_done_calls.load(), ++runs_);
    EXPECT_EQ(listing_done_user.load(), 77);
  }

  std::vector<std::string> Titles(Genre genre = ::Video) const {
    std::vector<std::string> titles;
    // The loop needs no body: ReadItem hands the item to the lambda, and its false result at the
    // first index without an item ends the loop. The genre is written ::Video because plain Video
    // names the function above.
    for (int32_t i = 0; entry_.ReadItem(genre, i, [&](const ContentItem& item) { titles.push_back(std::string(item.title)); });
         ++i) {
    }
    return titles;
  }
  std::vector<std::string> Locators() const {
    std::vector<std::string> locators;
    const auto add = [&](const ContentItem& item) { locators.push_back(std::string(item.resourceUrl)); };
    for (int32_t i = 0; entry_.ReadItem(::Video, i, add); ++i) {
    }
    return locators;
  }
  // "S0 S1000 B0@0 ..." : action, object for browses, starting index.
  std::string Requests() const {
    // The id follows the B directly: "BA1@1" is container A1 from index 1, and "BB@0" is container
    // B from index 0.
    std::string out;
    for (const PageRequest& r : fake_->requests()) {
      if (!out.empty()) out += ' ';
      out += r.action == Action::kSearch ? "S" : "B" + r.objectId + "@";
      out += std::to_string(r.startingIndex);
    }
    return out;
  }

  MediaServerEntry entry_{"server", "uuid:1", {}, &OnListingDone, 77};
  Server server_;
  kv::com::ComPtr<FakeControlPoint> fake_;
  // Holds the struct's defaults and not FromEnvironment(), so variables set on the test machine do
  // not change the results.
  ListingLimits limits_;
  std::stop_source stop_;
  int runs_ = 0;
};

// The pages return 1000, 1000 and 500 objects. That reaches the reported total of 2500, so no
// fourth request is sent to look for an empty page.
TEST_F(ListingRunTest, SearchPagesFollowTotalMatches) {
  Server server;
  server.searchResult = Videos("v", 2500);
  Serve(server);
  Run();
  EXPECT_EQ(Requests(), "S0 S1000 S2000");
  EXPECT_EQ(entry_.ContentCount(::Video), 2500);
  for (const PageRequest& r : fake_->requests()) {
    EXPECT_EQ(r.objectId, "0");
    EXPECT_EQ(r.searchCriteria,
              "upnp:class derivedfrom \"object.item.videoItem\" or upnp:class derivedfrom \"object.item.audioItem\" "
              "or upnp:class derivedfrom \"object.item.imageItem\"");
    EXPECT_EQ(r.filter,
              "res,res@protocolInfo,res@duration,res@size,res@bitrate,upnp:scheduledStartTime,"
              "upnp:scheduledEndTime,upnp:channelNr");
    EXPECT_EQ(r.requestedCount, 1000u);
    EXPECT_EQ(r.sortCriteria, "");
  }
}

// The second page brings 500 of the 1000 objects requested, yet a short page is not taken for the
// end: the search asks again at 1500 and stops on the empty answer.
TEST_F(ListingRunTest, SearchWithoutTotalMatchesRunsToAnEmptyPage) {
  Server server;
  server.reportTotal = false;
  server.searchResult = Videos("v", 1500);
  Serve(server);
  Run();
  EXPECT_EQ(Requests(), "S0 S1000 S1500");
  EXPECT_EQ(entry_.ContentCount(::Video), 1500);
}

// The container is not filed but still counts towards the three objects returned, which matches
// the total of 3 and ends the search after one request. The XML comment between the objects must
// not disturb the walk.
TEST_F(ListingRunTest, SearchResultWithACommentAndAContainer) {
  Serve([](const PageRequest& r) -> PageReply {
    if (r.startingIndex > 0) return {S_OK, nullptr, 0, 0};
    return {S_OK, MakeResultText("<DIDL-Lite>" + Video("a") + "<!-- between -->" + Container("c") + Video("b") +
                                 "</DIDL-Lite>"),
            3, 3};
  });
  Run();
  EXPECT_EQ(Requests(), "S0");  // the container is not browsed
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b"}));
}

// Two search pages, 2000 items, are filed before the third request fails; that no "s" title is
// left shows the lists were cleared before the browse. Unlike the search, the browse runs to an
// empty page although a total is reported, hence BA1@1 after the single child of A1. The titles
// are expected in alphabetical order, which here is neither document order nor the order of the
// requests.
TEST_F(ListingRunTest, FailedSearchFallsBackToABrowseOfTheTree) {
  Server server;
  server.searchFailsAt = 2000;
  server.searchResult = Videos("s", 2500);
  server.containers["0"] = {Container("A"), Video("root"), Container("B")};
  server.containers["A"] = {Video("a1"), Container("A1"), Video("a2")};
  server.containers["A1"] = {Video("deep")};
  server.containers["B"] = {};
  Serve(server);
  Run();
  EXPECT_EQ(Requests(), "S0 S1000 S2000 B0@0 BA@0 BA1@0 BA1@1 BA@3 BB@0 B0@3");
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a1", "a2", "deep", "root"}));
  for (const PageRequest& r : fake_->requests()) {
    if (r.action != Action::kBrowse) continue;
    EXPECT_EQ(r.browseFlag, "BrowseDirectChildren");
    EXPECT_EQ(r.filter, "*");
    EXPECT_EQ(r.requestedCount, 1000u);
    EXPECT_EQ(r.sortCriteria, "");
  }
}

// The first page holds the failing container and r0 to r998, the second r999 to r1498. As the
// container comes first, none of the 999 videos behind it is filed, which leaves the 500 of the
// second page.
TEST_F(ListingRunTest, BrowsePagesAndFailures) {
  Server server;
  server.searchable = false;
  std::vector<std::string> root = {Container("bad")};
  for (const std::string& v : Videos("r", 1499)) root.push_back(v);
  server.containers["0"] = root;  // 1500 children, the first one failing
  server.containers["bad"] = {};
  server.failingContainers = {"bad"};
  server.containers["full"] = Videos("f", 1000);
  Serve(server);
  Run();
  // The rest of the first page is dropped; the second page is still asked for.
  EXPECT_EQ(Requests(), "S0 B0@0 Bbad@0 B0@1000 B0@1500");
  EXPECT_EQ(entry_.ContentCount(::Video), 500);

  // The change must go into server_, which the script answers from, and not into the local server.
  server_.failingContainers.clear();
  server_.containers["0"] = {Container("full")};
  fake_->ClearRequests();
  Run();  // a second run replaces the first one's items
  EXPECT_EQ(Requests(), "S0 B0@0 Bfull@0 Bfull@1000 B0@1");
  EXPECT_EQ(entry_.ContentCount(::Video), 1000);
}

// Locators are compared and not titles: a reference has the same title as its object but a locator
// of its own, so the locator tells which of the two was filed. In the fourth case "b" is met as a
// plain item after the first reference, and "l:b" must still be recognised as standing for it.
TEST_F(ListingRunTest, AnObjectShownInSeveralViewsIsFiledOnce) {
  struct Case {
    const char* what;
    std::map<std::string, std::vector<std::string>> tree;
    std::vector<std::string> locators;  // of the video list, in its order
  };
  const Case cases[] = {
      {"the files, then views of references to them",
       {{"0", {Container("files"), Container("all"), Container("year")}},
        {"files", {Video("a"), Video("b")}},
        {"all", {Reference("all:a", "a", "a"), Reference("all:b", "b", "b")}},
        {"year", {Reference("year:b", "b", "b")}}},
       {"http://h/a", "http://h/b"}},
      {"a reference first: it is filed, the object it stands for is not",
       {{"0", {Container("all"), Container("files")}},
        {"all", {Reference("all:a", "a", "a")}},
        {"files", {Video("a"), Video("c")}}},
       {"http://h/all:a", "http://h/c"}},
      {"references only, to an object never shown itself",
       {{"0", {Reference("x:z", "z", "z"), Container("y")}}, {"y", {Reference("y:z", "z", "z")}}},
       {"http://h/x:z"}},
      {"objects seen after the first reference are remembered as well",
       {{"0", {Reference("r:a", "a", "a"), Container("files"), Container("later")}},
        {"files", {Video("b")}},
        {"later", {Reference("l:b", "b", "b"), Video("c"), Reference("l:c", "c", "c")}}},
       {"http://h/r:a", "http://h/b", "http://h/c"}},
      {"no refID: entries with their own locators are all filed",
       {{"0", {Container("files"), Container("all")}}, {"files", {Video("a")}}, {"all", {Video("all-a")}}},
       {"http://h/a", "http://h/all-a"}},
  };
  for (const Case& c : cases) {
    Server server;
    server.searchable = false;
    server.containers = c.tree;
    Serve(server);
    Run();
    EXPECT_EQ(Locators(), c.locators) << c.what;
  }
}

// "a" is filed and "v:a" dropped as a reference to it; "v:b" is filed in place of the unseen "b",
// and "w:b" is then dropped because it stands for the same object.
TEST_F(ListingRunTest, ASearchResultFilesAReferenceAndItsObjectOnce) {
  Server server;
  server.searchResult = {Video("a"), Reference("v:a", "a", "a"), Reference("v:b", "b", "b"),
                         Reference("w:b", "b", "b")};
  Serve(server);
  Run();
  EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b"}));
}

// The server has no containers, so the browse of "0" fails too. Run still expects the state Listed
// and one callback: a failed listing ends like an empty one.
TEST_F(ListingRunTest, RootBrowseFailureEndsTheRunEmpty) {
  Server server;
  server.searchable = false;
  Serve(server);
  Run();
  EXPECT_EQ(Requests(), "S0 B0@0");
  EXPECT_EQ(entry_.ContentCount(::Video), 0);
}

// Without Serve the component is null. Requests() must not be called here, as it reads from the
// fake.
TEST_F(ListingRunTest, RunWithoutAComponentStillEnds) {
  Run();
  EXPECT_EQ(entry_.ContentCount(::Video), 0);
}

TEST_F(ListingRunTest, HostileSearchAnswersEnd) {
  struct Case {
    const char* what;
    kv::testing::PageScript script;
    std::string requests;
    int32_t filed;
    std::string failure;  // the page failure kept for diagnosis: request@index+offset, or empty
  };
  const std::string one = PageOf({Video("x")}, 0, 1);
  // In the first case the total stays ahead of the index (2 at index 0, 3 at index 1), so the
  // repeated page alone ends the search, and its item is filed once. In the second, the next index
  // is 0xFFFFFFF0 = 4,294,967,280; adding the same count again would pass 2^32 - 1, so the search
  // ends with the items of both pages. In the last, search and browse both fail, and the browse's
  // failure is the one kept.
  const Case cases[] = {
      {"same page for ever, TotalMatches growing",
       [one](const PageRequest& r) -> PageReply { return {S_OK, MakeResultText(one), 1, r.startingIndex + 2}; },
       "S0 S1", 1, ""},
      {"NumberReturned beyond the 32-bit index",
       [](const PageRequest& r) -> PageReply {
         return {S_OK, MakeResultText(PageOf({Video("p" + std::to_string(r.startingIndex))}, 0, 1)), 0xFFFFFFF0u,
                 0};
       },
       "S0 S4294967280", 2, ""},
      {"malformed page: the browse takes over",
       [](const PageRequest& r) -> PageReply {
         if (r.action == Action::kSearch) return {S_OK, MakeResultText("<DIDL-Lite><item>"), 1, 1};
         if (r.startingIndex > 0) return {S_OK, nullptr, 0, 0};
         return {S_OK, MakeResultText(PageOf({Video("b")}, 0, 1)), 1, 1};
       },
       "S0 B0@0 B0@1", 1, "Search@0+16"},
      {"no root element", [](const PageRequest&) -> PageReply { return {S_OK, MakeResultText("  "), 5, 5}; },
       "S0 B0@0", 0, "Browse 0@0+1"},
  };
  for (const Case& c : cases) {
    Serve(c.script);
    Run();
    EXPECT_EQ(Requests(), c.requests) << c.what;
    EXPECT_EQ(entry_.ContentCount(::Video), c.filed) << c.what;
    const std::optional<PageFailure> failure = entry_.lastPageFailure();
    EXPECT_EQ(failure ? failure->request + "@" + std::to_string(failure->startingIndex) + "+" +
                            std::to_string(failure->offset)
                      : "",
              c.failure)
        << c.what;
    if (failure) {
      EXPECT_NE(failure->reason, "") << c.what;
    }
  }
}

// "loop" lists its ancestor and itself, "repeat" sends its first page again, and the chain goes
// deeper than a walk may. Two requests for each of the 35 containers browsed, plus the search,
// make 71.
TEST_F(ListingRunTest, HostileTreesEnd) {
  Server server;
  server.searchable = false;
  server.containers["0"] = {Container("loop"), "<container><upnp:class>object.container</upnp:class></container>",
                            Container("repeat"), Container("chain0")};
  server.containers["loop"] = {Container("0"), Container("loop"), Video("in loop")};
  for (int i = 0; i < 100; ++i) {
    server.containers["chain" + std::to_string(i)] = {Container("chain" + std::to_string(i + 1)),
                                                      Video("c" + std::to_string(i))};
  }
  server.containers["repeat"] = {Video("again")};
  server.ignoreStartingIndex = {"repeat"};
  Serve(server);
  Run();
  // The failed search, then two requests for each of root, loop, repeat and
  // chain0 to chain31.
  EXPECT_EQ(fake_->requests().size(), 1 + 2 * (3 + 32u));
  const std::vector<std::string> titles = Titles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "in loop"), 1);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "again"), 1);
  // chain0 is at depth 1, chain31 at depth 32, the deepest browsed.
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "c31"), 1);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "c32"), 0);
}

// A page of count new videos from the starting index on, with titles of
// title_size bytes.
PageReply NewVideos(const PageRequest& r, uint32_t count, uint32_t total_matches, size_t title_size = 1) {
  // Ids and locators come from the absolute index, so pages at different indexes differ and the
  // check for a repeated page does not end the walk.
  std::vector<std::string> videos;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(r.startingIndex + i);
    videos.push_back("<item id=\"" + n + "\"><dc:title>" + std::string(title_size, 't') +
                     "</dc:title><upnp:class>object.item.videoItem</upnp:class>"
                     "<res protocolInfo=\"http-get:*:video/avi:*\">http://h/" + n + "</res></item>");
  }
  return {S_OK, MakeResultText(PageOf(videos, 0, count)), count, total_matches};
}

// Search fails; every container holds four new containers.
PageReply EndlessTree(const PageRequest& r) {
  if (r.action == Action::kSearch) return {E_FAIL, nullptr, 0, 0};
  // The empty second page makes a fully listed container cost two requests.
  if (r.startingIndex > 0) return {S_OK, nullptr, 0, 0};
  std::vector<std::string> children;
  // Child ids extend the parent's, "0" to "0/0" and on to "0/0/0", so no container turns up twice
  // and the skipping of known ones never shortens the walk.
  for (int k = 0; k < 4; ++k) children.push_back(Container(r.objectId + "/" + std::to_string(k)));
  return {S_OK, MakeResultText(PageOf(children, 0, 4)), 4, 4};
}

TEST_F(ListingRunTest, BoundsEndAnEndlessServer) {
  struct Case {
    const char* what;
    ListingLimits limits;
    kv::testing::PageScript script;
    size_t requests;
    int32_t filed;
  };
  const auto limits = [](uint64_t items, uint64_t requests) {
    ListingLimits l;
    l.max_items = items;
    l.max_requests = requests;
    return l;
  };
  // In the first case 1000 + 1000 + 500 items reach the bound of 2500 within the third page. In
  // the second the items are not filed, so the item bound is out of reach and five requests are
  // the end. In the third the failed search counts as well, leaving 39 browses.
  const Case cases[] = {
      {"1000 new items a page and four billion matches: the item bound", limits(2500, 100),
       [](const PageRequest& r) { return NewVideos(r, 1000, 4'000'000'000u); }, 3, 2500},
      {"new pages of nothing playable: the request bound", limits(2500, 5),
       [](const PageRequest& r) -> PageReply {
         const std::string playlist = "<item id=\"p" + std::to_string(r.startingIndex) +
                                      "\"><upnp:class>object.item.playlistItem</upnp:class>"
                                      "<res protocolInfo=\"http-get:*:audio/mpeg:*\">u</res></item>";
         return {S_OK, MakeResultText(PageOf({playlist}, 0, 1)), 1, 0};
       },
       5, 0},
      {"four new containers in every container: the request bound", limits(2500, 40), &EndlessTree, 40, 0},
  };
  for (const Case& c : cases) {
    limits_ = c.limits;
    Serve(c.script);
    Run();
    EXPECT_EQ(fake_->requests().size(), c.requests) << c.what;
    EXPECT_EQ(entry_.ContentCount(::Video), c.filed) << c.what;
  }
}

// 1 << 20 is 1,048,576 bytes, so little more than a hundred items with titles of 10,000 bytes fit,
// and the first page of 1000 already reaches the bound.
TEST_F(ListingRunTest, TheTextBoundLimitsTheBytesFiled) {
  constexpr size_t kTitle = 10'000;
  limits_.max_item_bytes = 1 << 20;
  Serve([](const PageRequest& r) { return NewVideos(r, 1000, 0, kTitle); });
  Run();
  EXPECT_EQ(fake_->requests().size(), 1u);
  EXPECT_GE(entry_.filedBytes(), limits_.max_item_bytes);
  // The item that crosses the bound is still filed whole, so the total may pass it by one item at
  // most: its title and, within the 100 bytes, its other text.
  EXPECT_LT(entry_.filedBytes(), limits_.max_item_bytes + kTitle + 100);
  EXPECT_EQ(static_cast<uint64_t>(entry_.ContentCount(::Video)), entry_.filedItems());
}

// The second request goes out before the 500 ms are over and returns after them. The clock is read
// when a request is granted, not when an item is, so that page is still filed in full and the
// request at 2000 is refused. The first page has to be walked within the 500 ms.
TEST_F(ListingRunTest, TheTimeBoundEndsTheRunAtItsNextRequest) {
  limits_.max_duration = std::chrono::milliseconds(500);
  Serve([](const PageRequest& r) {
    if (r.startingIndex > 0) std::this_thread::sleep_for(std::chrono::milliseconds(600));
    return NewVideos(r, 1000, 0);
  });
  Run();
  EXPECT_EQ(Requests(), "S0 S1000");
  EXPECT_EQ(entry_.ContentCount(::Video), 2000);
}

// The stop arrives while the second page is being answered. Unlike the time bound it is also
// tested for an item, so nothing of that page is filed and the first 1000 items stay.
TEST_F(ListingRunTest, AStopEndsTheRunAtItsNextItem) {
  Serve([this](const PageRequest& r) {
    if (r.startingIndex == 1000) stop_.request_stop();
    return NewVideos(r, 1000, 0);
  });
  Run();
  EXPECT_EQ(Requests(), "S0 S1000");  // no browse follows
  EXPECT_EQ(entry_.ContentCount(::Video), 1000);
}

// limits_ keeps its defaults here. 200,000 items of about 200 bytes are some 40 MB of text, well
// below 256 MiB, and 200 requests bring them all.
TEST_F(ListingRunTest, TheDefaultBoundsHoldTwoHundredThousandRealItems) {
  // Items as a real server describes them, with longish titles and locators
  // (about 200 bytes of text each once filed), served in pages of 1000.
  constexpr uint32_t kItems = 200'000;
  Serve([](const PageRequest& r) -> PageReply {
    // With the total honoured this answer is not needed: the 200th request starts at 199,000 and
    // completes the 200,000.
    if (r.startingIndex >= kItems) return {S_OK, nullptr, 0, kItems};
    std::string text = "<DIDL-Lite>";
    for (uint32_t i = r.startingIndex; i < r.startingIndex + 1000; ++i) {
      const std::string n = std::to_string(i);
      text += "<item id=\"64$" + n + "\" parentID=\"64\"><dc:title>Symphony No. " + n +
              " in D minor, Op. 125 - IV. Presto - Allegro assai</dc:title>"
              "<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
              "<res size=\"5242880\" duration=\"0:03:40.000\" bitrate=\"24000\" "
              "protocolInfo=\"http-get:*:audio/mpeg:DLNA.ORG_PN=MP3;DLNA.ORG_OP=01;"
              "DLNA.ORG_FLAGS=01700000000000000000000000000000\">"
              "http://192.168.100.200:8200/MediaItems/Music/Classical/Complete%20Symphonies/" + n + ".mp3</res></item>";
    }
    return {S_OK, MakeResultText(text + "</DIDL-Lite>"), 1000, kItems};
  });
  Run();
  EXPECT_EQ(fake_->requests().size(), kItems / 1000);
  EXPECT_EQ(entry_.ContentCount(::Music), static_cast<int32_t>(kItems));
}

}  // namespace
