// kvhost list against the lab's real servers (MiniDLNA, Gerbera, Rygel),
// through the whole add-on and the control-point component: real SSDP
// discovery, the three lists exactly as each server holds the sample media,
// and a component that is missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/lab_fixture.h"
#include "tests/e2e/lab_test.h"

namespace {

struct Item {
  std::string title, url, supplement;
};

// The items of one genre's array in kvhost's JSON: the text from the
// genre's key to the next genre's key (titles hold no quotes here).
std::vector<Item> ItemsOf(const std::string& json, const std::string& genre) {
  const size_t begin = json.find("\"" + genre + "\": [");
  if (begin == std::string::npos) return {};
  size_t end = json.size();
  for (const char* other : {"\"video\": [", "\"music\": [", "\"picture\": [", "{\"name\""}) {
    const size_t at = json.find(other, begin + 1);
    if (at != std::string::npos && at < end) end = at;
  }
  const std::string segment = json.substr(begin, end - begin);
  static const std::regex kItem(
      R"re(\{"title": "([^"]*)", "url": "([^"]*)", "channel": 0, "start": null, "end": null, "supplement": "([^"]*)"\})re");
  std::vector<Item> items;
  for (auto it = std::sregex_iterator(segment.begin(), segment.end(), kItem); it != std::sregex_iterator(); ++it) {
    items.push_back({(*it)[1], (*it)[2], (*it)[3]});
  }
  return items;
}

// One run of equal entries in a genre's list, as a server shows the sample media.
struct Expected {
  const char* title;
  const char* supplement_start;  // MIME type and profile lines, and more
  bool playable;
  int times = 1;  // consecutive entries, each with a locator of its own
};
struct ServerListing {
  const char* url_path;  // where the server's locators begin, after its base URL
  std::vector<std::pair<std::string, std::vector<Expected>>> genres;
};

// MiniDLNA labels MPEG and JPEG profiles and skips the PNG; Rygel rewrites
// titles, rounds durations down and sends no bitrate; Gerbera shows every
// file once in its folder tree and again in its views (by type, artist,
// album, genre, year), each entry with a locator of its own and nothing in
// its answers that marks it as a reference, so each entry is an item.
// audio/x-wav is not a type the add-on plays: such items have no locator,
// and the lists' locator rule keeps only the first of them that it meets.
ServerListing ExpectedListing(kv::lab::ServerKind kind) {
  switch (kind) {
    case kv::lab::ServerKind::kMiniDlna:
      return {"MediaItems/",
              {{"video", {{"clip_ntsc", "video/mpeg\\r\\nMPEG_PS_NTSC\\r\\n0:00:02.", true},
                          {"clip_pal", "video/mpeg\\r\\nMPEG_PS_PAL\\r\\n0:00:02.", true}}},
               {"music", {{"Café & Friends' Song", "audio/mpeg\\r\\nMP3\\r\\n0:00:01.", true},
                          {"Lab Tone", "audio/mpeg\\r\\nMP3\\r\\n0:00:02.", true},
                          {"wave", "", false}}},
               {"picture", {{"photo", "image/jpeg\\r\\nJPEG_SM\\r\\n\\r\\n16", true},
                            {"small", "image/jpeg\\r\\nJPEG_SM\\r\\n\\r\\n", true}}}}};
    case kv::lab::ServerKind::kGerbera:
      return {"content/media/",
              {{"video", {{"clip_ntsc.mpg", "video/mpeg\\r\\n\\r\\n00:00:02.0\\r\\n", true, 3},
                          {"clip_pal.mpg", "video/mpeg\\r\\n\\r\\n00:00:02.0\\r\\n", true, 3}}},
               {"music", {{" - Café & Friends' Song.mp3", "audio/mpeg\\r\\n\\r\\n00:00:01.0\\r\\n", true, 2},
                          {" - wave.wav", "", false},
                          {"Café & Friends' Song.mp3", "audio/mpeg\\r\\n\\r\\n00:00:01.0\\r\\n", true, 7},
                          {"Lab Artist - Lab Album - Lab Tone", "audio/mpeg\\r\\n\\r\\n00:00:02.0\\r\\n", true, 2},
                          {"Lab Tone", "audio/mpeg\\r\\n\\r\\n00:00:02.0\\r\\n", true, 6},
                          {"tone.mp3", "audio/mpeg\\r\\n\\r\\n00:00:02.0\\r\\n", true},
                          {"wave.wav", "", false}}},
               {"picture", {{"photo.jpg", "image/jpeg\\r\\n\\r\\n\\r\\n16", true, 3},
                            {"skipped.png", "image/png\\r\\n\\r\\n\\r\\n", true, 3},
                            {"small.jpg", "image/jpeg\\r\\n\\r\\n\\r\\n", true, 3}}}}};
    case kv::lab::ServerKind::kRygel:
      return {"MediaExport/i/",
              {{"video", {{"clip ntsc", "video/mpeg\\r\\n\\r\\n0:00:01.000\\r\\n", true},
                          {"clip pal", "video/mpeg\\r\\n\\r\\n0:00:01.000\\r\\n", true}}},
               {"music", {{"Café Friends Song", "audio/mpeg\\r\\n\\r\\n0:00:01.000\\r\\n", true},
                          {"Lab Tone", "audio/mpeg\\r\\n\\r\\n0:00:02.000\\r\\n", true},
                          {"wave wav", "", false}}},
               {"picture", {{"photo", "image/jpeg\\r\\nJPEG_SM\\r\\n\\r\\n16", true},
                            {"skipped", "image/png\\r\\nPNG_LRG\\r\\n\\r\\n", true},
                            {"small", "image/jpeg\\r\\nJPEG_SM\\r\\n\\r\\n", true}}}}};
  }
  return {};
}

// The lab with each server, "Lab Media Server".
template <typename Server>
class KvhostListTest : public kv::lab::LabOnServer<Server> {};
TYPED_TEST_SUITE(KvhostListTest, kv::lab::AllServers, kv::lab::ServerNames);

TYPED_TEST(KvhostListTest, ListsTheServerExactlyAsItHoldsTheMedia) {
  std::string json;
  ASSERT_EQ(this->RunKvhost({"list", "--json", "--settle", "1", "--wait", "20"}, &json), 0);
  ASSERT_NE(json.find("{\"servers\": [\n  {\"name\": \"Lab Media Server\", "), std::string::npos) << json;
  EXPECT_EQ(json.find("{\"name\"", json.find("{\"name\"") + 1), std::string::npos) << "one server only";

  const ServerListing listing = ExpectedListing(this->Kind());
  const std::string base = this->lab_->BaseUrl() + listing.url_path;
  for (const auto& [genre, expected] : listing.genres) {
    const std::vector<Item> items = ItemsOf(json, genre);
    std::vector<Expected> entries;
    for (const Expected& run : expected) entries.insert(entries.end(), run.times, run);
    ASSERT_EQ(items.size(), entries.size()) << genre << "\n" << json;
    std::set<std::string> locators;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].title, entries[i].title) << genre << " " << i;
      EXPECT_EQ(items[i].supplement.rfind(entries[i].supplement_start, 0), 0u) << items[i].supplement;
      if (entries[i].playable) {
        EXPECT_EQ(items[i].url.rfind(base, 0), 0u) << items[i].url;
        EXPECT_TRUE(locators.insert(items[i].url).second) << "listed twice: " << items[i].url;
        EXPECT_EQ(std::count(items[i].supplement.begin(), items[i].supplement.end(), '\\'), 8) << "five lines";
      } else {
        EXPECT_EQ(items[i].url, "");
        EXPECT_EQ(items[i].supplement, "");
      }
    }
  }
}

// Needs no lab: without the component nothing reaches the network.
class KvhostListWithoutComponentTest : public kv::lab::LabTest {
 protected:
  static void SetUpTestSuite() {}
  void SetUp() override {}
};

TEST_F(KvhostListWithoutComponentTest, ShowsTheMessageAndListsNothing) {
  // An add-on folder without the component: the add-on alone, beside the platform libraries.
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kv-no-component-" + std::to_string(getpid()));
  fs::create_directories(folder / "addon");
  fs::copy_file(kv::lab::BuildDir() + "/addon/DEZERUON.dll", folder / "addon" / "DEZERUON.dll");
  fs::create_directory_symlink(kv::lab::BuildDir() + "/lib", folder / "lib");

  std::string out;
  const int status = kv::lab::Run(
      {"sh", "-c", "KV_UI=console \"$0\" --addon \"$1\" list --wait 1 2>&1", KvhostPath(), (folder / "addon").string()},
      &out);
  fs::remove_all(folder);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("Can't start Controlpoint for Media Server !"), std::string::npos) << out;
  EXPECT_NE(out.find("No media server found."), std::string::npos) << out;
}

}  // namespace
