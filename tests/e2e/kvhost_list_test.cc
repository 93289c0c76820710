// kvhost list against the lab's real server, through the whole add-on and
// the control-point component: real SSDP discovery, the three lists exactly
// as the server holds the sample media, and a component that is missing.
#include <gtest/gtest.h>

#include <filesystem>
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

// The lab with its default server, "Lab Media Server".
class KvhostListTest : public kv::lab::LabTest {};

TEST_F(KvhostListTest, ListsTheServerExactlyAsItHoldsTheMedia) {
  std::string json;
  ASSERT_EQ(RunKvhost({"list", "--json", "--wait", "20"}, &json), 0);
  ASSERT_NE(json.find("{\"servers\": [\n  {\"name\": \"Lab Media Server\", "), std::string::npos) << json;
  EXPECT_EQ(json.find("{\"name\"", json.find("{\"name\"") + 1), std::string::npos) << "one server only";

  const std::string base = lab_->BaseUrl() + "MediaItems/";
  struct Expected {
    const char* title;
    const char* supplement_start;  // MIME type and profile lines
    bool playable;
  };
  const std::vector<std::pair<std::string, std::vector<Expected>>> genres = {
      {"video", {{"clip_ntsc", "video/mpeg\\r\\nMPEG_PS_NTSC\\r\\n0:00:02.", true},
                 {"clip_pal", "video/mpeg\\r\\nMPEG_PS_PAL\\r\\n0:00:02.", true}}},
      {"music", {{"Café & Friends' Song", "audio/mpeg\\r\\nMP3\\r\\n0:00:01.", true},
                 {"Lab Tone", "audio/mpeg\\r\\nMP3\\r\\n0:00:02.", true},
                 {"wave", "", false}}},  // audio/x-wav is not a type the add-on plays
      {"picture", {{"photo", "image/jpeg\\r\\nJPEG_SM\\r\\n\\r\\n16", true},
                   {"small", "image/jpeg\\r\\nJPEG_SM\\r\\n\\r\\n", true}}},  // the PNG is not indexed
  };
  for (const auto& [genre, expected] : genres) {
    const std::vector<Item> items = ItemsOf(json, genre);
    ASSERT_EQ(items.size(), expected.size()) << genre << "\n" << json;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].title, expected[i].title) << genre;
      EXPECT_EQ(items[i].supplement.rfind(expected[i].supplement_start, 0), 0u) << items[i].supplement;
      if (expected[i].playable) {
        EXPECT_EQ(items[i].url.rfind(base, 0), 0u) << items[i].url;
        EXPECT_EQ(std::count(items[i].supplement.begin(), items[i].supplement.end(), '\\'), 8) << "five lines";
      } else {
        EXPECT_EQ(items[i].url, "");
        EXPECT_EQ(items[i].supplement, "");
      }
    }
  }
}

TEST_F(KvhostListTest, MissingComponentShowsTheMessageAndListsNothing) {
  // An add-on folder without the component: the add-on alone, beside the platform libraries.
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kv-no-component-" + lab_->name());
  fs::create_directories(folder / "addon");
  fs::copy_file(kv::lab::BuildDir() + "/addon/DEZERUON.dll", folder / "addon" / "DEZERUON.dll");
  fs::create_directory_symlink(kv::lab::BuildDir() + "/lib", folder / "lib");

  std::string out;
  const int status = kv::lab::Run(
      {"sh", "-c", "KV_UI=console \"$0\" --addon \"$1\" list --wait 1 2>&1", KvhostPath(), (folder / "addon").string()}, &out);
  fs::remove_all(folder);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("Can't start Controlpoint for Media Server !"), std::string::npos) << out;
  EXPECT_NE(out.find("No media server found."), std::string::npos) << out;
}

}  // namespace
