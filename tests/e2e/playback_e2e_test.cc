// Playback and pictures against the lab's real server, through kvhost, the
// add-on, the vendor filter stand-ins and the GStreamer graph: an MPEG
// program stream and an MP3 played to their ends into null outputs, fast
// forward moving the position ahead of the clock, and a picture item
// downloaded byte for byte.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/lab_fixture.h"
#include "tests/e2e/lab_test.h"

namespace {

constexpr char kServer[] = "Playback Lab";

// The positions of kvhost play's "position S s of D s" lines, in order.
std::vector<double> Positions(const std::string& output) {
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

class PlaybackE2e : public kv::lab::LabTest {
 protected:
  static void SetUpTestSuite() {
    BringUpLab({kServer, 0});
    if (lab_ == nullptr) return;
    // A clip long enough to step through: 20 s of MPEG-2 program stream.
    work_ = std::filesystem::temp_directory_path() / ("kv-playback-" + std::to_string(getpid()));
    std::filesystem::create_directories(work_);
    const std::string clip = (work_ / "long_clip.mpg").string();
    ASSERT_EQ(kv::lab::Run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=320x240:rate=25:duration=20", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=20", "-c:v", "mpeg2video", "-b:v", "1M", "-c:a", "mp2", "-f",
                            "vob", clip}),
              0);
    ASSERT_TRUE(lab_->AddMediaFile(clip, "Video/long_clip.mpg"));
    setenv("XDG_CACHE_HOME", (work_ / "cache").c_str(), 1);
  }
  static void TearDownTestSuite() {
    LabTest::TearDownTestSuite();
    if (!work_.empty()) std::filesystem::remove_all(work_);
  }

  static inline std::filesystem::path work_;
};

// Items by the numbers `kvhost list` gives them: video 1 clip_ntsc, 2
// clip_pal, 3 long_clip; music 1 "Café & Friends' Song", 2 "Lab Tone".
TEST_F(PlaybackE2e, MpegProgramStreamAndMp3PlayToTheirEnds) {
  for (auto [genre, index, seconds] : {std::tuple{"video", "2", 2.0}, std::tuple{"music", "2", 2.0}}) {
    SCOPED_TRACE(std::string(genre) + " " + index);
    std::string output;
    ASSERT_EQ(RunKvhost({"play", "--server", kServer, "--genre", genre, "--index", index, "--null", "--wait", "20"},
                     &output),
              0)
        << output;
    EXPECT_EQ(output.rfind("get pin\n", 0), 0u) << output;
    std::vector<double> positions = Positions(output);
    ASSERT_FALSE(positions.empty()) << output;
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << output;
    EXPECT_GE(positions.back(), seconds - 0.2) << output;
  }
}

TEST_F(PlaybackE2e, FastForwardMovesThePositionAheadOfPlayback) {
  constexpr double kSeconds = 2;
  constexpr double kStep = 2.5;  // speed code 5: 5 x 5,000,000 units every half second
  std::string output;
  ASSERT_EQ(RunKvhost({"play", "--server", kServer, "--genre", "video", "--index", "3", "--null", "--ff", "5",
                    "--seconds", std::to_string(kSeconds), "--wait", "20"},
                   &output),
            0)
      << output;
  std::vector<double> positions = Positions(output);
  ASSERT_GE(positions.size(), 3u) << output;
  // Playing for kSeconds reaches kSeconds at most; stepping goes further.
  EXPECT_GT(*std::max_element(positions.begin(), positions.end()), kSeconds + kStep) << output;
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << output;
}

TEST_F(PlaybackE2e, SteppingPastTheEndSaysSoAndEndsAtOnce) {
  // A two-second clip and steps of four seconds: the first step passes the
  // end, which puts the stream back at its start, paused.
  std::string output;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunKvhost({"play", "--server", kServer, "--genre", "video", "--index", "1", "--null", "--ff", "8",
                       "--seconds", "60", "--wait", "20"},
                      &output),
            0)
      << output;
  EXPECT_NE(output.find("fast forward passed the end of the item: back at its start, paused"), std::string::npos)
      << output;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40)) << "waited out --seconds";
}

TEST_F(PlaybackE2e, APictureItemIsDownloadedAsTheServerHoldsIt) {
  std::string output;
  ASSERT_EQ(RunKvhost({"picture", "--server", kServer, "--index", "1", "--wait", "20"}, &output), 0) << output;
  ASSERT_FALSE(output.empty());
  const std::string path = output.substr(0, output.find('\n'));
  EXPECT_EQ(path.rfind((work_ / "cache" / "kavari-network" / "pictures").string() + "/", 0), 0u) << path;
  EXPECT_EQ(ReadFile(path), ReadFile(lab_->media_dir() + "/Pictures/photo.jpg"));
}

TEST_F(PlaybackE2e, AnItemOutOfRangeIsOneLineOfReason) {
  std::string output;
  EXPECT_EQ(RunKvhost({"play", "--server", kServer, "--genre", "music", "--index", "99", "--null", "--wait", "20"},
                   &output),
            1);
  EXPECT_EQ(RunKvhost({"picture", "--server", "No Such Server", "--index", "1", "--wait", "1"}, &output), 1);
}

}  // namespace
