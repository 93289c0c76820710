// Playback and pictures against each of the lab's real servers (MiniDLNA,
// Gerbera, Rygel), through kvhost, the add-on, the vendor filter stand-ins
// and the GStreamer graph: an MPEG program stream and an MP3 played to their
// ends into null outputs, fast forward moving the position ahead of the
// clock, and a picture item downloaded byte for byte.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/lab_fixture.h"
#include "tests/e2e/lab_test.h"

namespace {

constexpr char kServer[] = "Playback Lab";

// The positions of kvhost play's "position S s of D s" lines, in order.
std::vector<double> PositionsOf(const std::string& output) {
  std::vector<double> positions;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    double current = 0;
    double stop = 0;
    if (std::sscanf(line.c_str(), "position %lf s of %lf s", &current, &stop) == 2) positions.push_back(current);
  }
  return positions;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Where the items played stand in each server's lists (1-based, as
// `kvhost list` numbers them; lists are in title order).
struct Positions {
  const char* short_video;  // a 2 s MPEG program stream
  const char* long_video;   // the 20 s one this suite adds
  const char* music;        // an MP3
  double music_seconds;
};

Positions PositionsOn(kv::lab::ServerKind kind) {
  switch (kind) {
    case kv::lab::ServerKind::kMiniDlna:  // clip_ntsc, clip_pal, long_clip; "Café & Friends' Song", "Lab Tone"
      return {"2", "3", "2", 2.0};
    case kv::lab::ServerKind::kGerbera:  // each file three times; music 13 is the first "Lab Tone"
      return {"4", "7", "13", 2.0};
    case kv::lab::ServerKind::kRygel:  // "clip ntsc", "clip pal", "long clip"; "Café Friends Song", "Lab Tone"
      return {"2", "3", "2", 2.0};
  }
  return {};
}

template <typename Server>
class PlaybackE2e : public kv::lab::LabTest {
 protected:
  static void SetUpTestSuite() {
    if (std::string why = kv::lab::LabUnavailableReason(Server::kKind); !why.empty()) {
      skip_reason_ = why;
      return;
    }
    // A clip long enough to step through: 20 s of MPEG-2 program stream,
    // in the media before the server starts.
    work_ = std::filesystem::temp_directory_path() / ("kv-playback-" + std::to_string(getpid()));
    std::filesystem::create_directories(work_);
    const std::string clip = (work_ / "long_clip.mpg").string();
    ASSERT_EQ(kv::lab::Run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=320x240:rate=25:duration=20", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=20", "-c:v", "mpeg2video", "-b:v", "1M", "-c:a", "mp2", "-f",
                            "vob", clip}),
              0);
    kv::lab::LabOptions options(kServer, 0, Server::kKind);
    options.extra_files = {{clip, "Video/long_clip.mpg"}};
    BringUpLab(options);
    setenv("XDG_CACHE_HOME", (work_ / "cache").c_str(), 1);
  }
  static void TearDownTestSuite() {
    LabTest::TearDownTestSuite();
    if (!work_.empty()) std::filesystem::remove_all(work_);
  }

  static inline std::filesystem::path work_;
};
TYPED_TEST_SUITE(PlaybackE2e, kv::lab::AllServers, kv::lab::ServerNames);

TYPED_TEST(PlaybackE2e, MpegProgramStreamAndMp3PlayToTheirEnds) {
  const Positions at = PositionsOn(TypeParam::kKind);
  for (auto [genre, index, seconds] :
       {std::tuple{"video", at.short_video, 2.0}, std::tuple{"music", at.music, at.music_seconds}}) {
    SCOPED_TRACE(std::string(genre) + " " + index);
    std::string output;
    ASSERT_EQ(this->RunKvhost(
                  {"play", "--server", kServer, "--genre", genre, "--index", index, "--null", "--wait", "20"}, &output),
              0)
        << output;
    EXPECT_EQ(output.rfind("get pin\n", 0), 0u) << output;
    std::vector<double> positions = PositionsOf(output);
    ASSERT_FALSE(positions.empty()) << output;
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << output;
    EXPECT_GE(positions.back(), seconds - 0.2) << output;
  }
}

TYPED_TEST(PlaybackE2e, FastForwardMovesThePositionAheadOfPlayback) {
  constexpr double kSeconds = 2;
  constexpr double kStep = 2.5;  // speed code 5: 5 x 5,000,000 units every half second
  std::string output;
  ASSERT_EQ(this->RunKvhost({"play", "--server", kServer, "--genre", "video", "--index",
                             PositionsOn(TypeParam::kKind).long_video, "--null", "--ff", "5", "--seconds",
                             std::to_string(kSeconds), "--wait", "20"},
                            &output),
            0)
      << output;
  std::vector<double> positions = PositionsOf(output);
  ASSERT_GE(positions.size(), 3u) << output;
  // Playing for kSeconds reaches kSeconds at most; stepping goes further.
  EXPECT_GT(*std::max_element(positions.begin(), positions.end()), kSeconds + kStep) << output;
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << output;
}

TYPED_TEST(PlaybackE2e, SteppingPastTheEndSaysSoAndEndsAtOnce) {
  // A two-second clip (item 1 on every server) and steps of four seconds:
  // the first step passes the end, which puts the stream back at its start,
  // paused.
  std::string output;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(this->RunKvhost({"play", "--server", kServer, "--genre", "video", "--index", "1", "--null", "--ff", "8",
                             "--seconds", "60", "--wait", "20"},
                            &output),
            0)
      << output;
  EXPECT_NE(output.find("fast forward passed the end of the item: back at its start, paused"), std::string::npos)
      << output;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40)) << "waited out --seconds";
}

// Picture 1 is photo.jpg on every server.
TYPED_TEST(PlaybackE2e, APictureItemIsDownloadedAsTheServerHoldsIt) {
  std::string output;
  ASSERT_EQ(this->RunKvhost({"picture", "--server", kServer, "--index", "1", "--wait", "20"}, &output), 0) << output;
  ASSERT_FALSE(output.empty());
  const std::string path = output.substr(0, output.find('\n'));
  EXPECT_EQ(path.rfind((this->work_ / "cache" / "kavari-network" / "pictures").string() + "/", 0), 0u) << path;
  EXPECT_EQ(ReadFile(path), ReadFile(this->lab_->media_dir() + "/Pictures/photo.jpg"));
}

TYPED_TEST(PlaybackE2e, AnItemOutOfRangeIsOneLineOfReason) {
  std::string output;
  EXPECT_EQ(this->RunKvhost(
                {"play", "--server", kServer, "--genre", "music", "--index", "99", "--null", "--wait", "20"}, &output),
            1);
  EXPECT_EQ(this->RunKvhost({"picture", "--server", "No Such Server", "--index", "1", "--wait", "1"}, &output), 1);
}

}  // namespace
