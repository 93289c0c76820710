#include "addon/playback/picture_download.h"

#include <chrono>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "addon/playback/picture_done_event.h"
#include "components/httpdownload/http_download.h"
#include "components/httpdownload/testing/cache_home.h"
#include "components/httpdownload/testing/loopback_http_server.h"

namespace {

using kv::playback::GetPicture;
using kv::testing::LoopbackHttpServer;
using kv::testing::Route;
using std::chrono::milliseconds;

// Filled with the linked functions, so the tests do not go through dlopen.
const kv::playback::DownloadLibrary kLibrary{OpenDownloadHandle, DownloadFile, CloseDownloadHandle};

class Picture : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_ = kv::testing::MakeTemporaryCacheHome("kvpic-");
    MakePictureDoneEvent();
    server_.Add("/photo.jpg", Route{200, "Content-Type: image/jpeg\r\n", std::string(70000, 'j')});
  }
  void TearDown() override {
    // Also fine after a test that has closed the event itself: resetting an empty pointer does
    // nothing.
    ClosePictureDoneEvent();
    ASSERT_TRUE(kv::testing::RemoveFolder(cache_));
  }
  std::string cache_;
  LoopbackHttpServer server_;
  char path_[260];
};

TEST_F(Picture, DownloadsIntoTheCacheAndReportsThePath) {
  // Leaves no terminator in the buffer, so a length below 260 further down shows that GetPicture
  // wrote one.
  std::memset(path_, 'x', sizeof path_);
  ASSERT_EQ(GetPicture(server_.Url("/photo.jpg").c_str(), path_, &kLibrary, milliseconds(10000)), S_OK);
  std::string path(path_, strnlen(path_, sizeof path_));
  ASSERT_LT(path.size(), sizeof path_);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(path.rfind(cache_ + "/kavari-network/pictures/", 0), 0u) << path;
  EXPECT_EQ(kv::testing::ReadFileBytes(path), std::string(70000, 'j'));
  EXPECT_EQ(server_.LastUserAgent(), "Tarvina Test");
}

TEST_F(Picture, FailuresEndWithEFailWithinTheBound) {
  server_.Add("/missing.jpg", Route{404, "", "no"});
  // Redirects from http to ftp, a scheme that GetPicture itself refuses in a locator.
  server_.Add("/elsewhere.jpg", Route{302, "Location: ftp://127.0.0.1/x.jpg\r\n", ""});
  server_.Add("/endless.jpg", Route{200, "", "", true});
  server_.Add("/cut.jpg", Route{200, "", std::string(500, 'c'), false, true});
  for (const char* path : {"/missing.jpg", "/elsewhere.jpg", "/endless.jpg", "/cut.jpg"}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetPicture(server_.Url(path).c_str(), path_, &kLibrary, milliseconds(300)), E_FAIL) << path;
    // The 300 ms limit only the wait for the event; the 3 seconds also cover opening, the download
    // call and closing.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << path;
  }
}

TEST_F(Picture, AFailureMidwayEndsTheWaitAtOnce) {
  server_.Add("/cut.jpg", Route{200, "", std::string(500, 'c'), false, true});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(GetPicture(server_.Url("/cut.jpg").c_str(), path_, &kLibrary, milliseconds(60'000)), E_FAIL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "waited out the bound";
}

// A plain function pointer carries no state, so the count lives outside the test, which sets it to
// 0 first.
int opens = 0;
// Checks the arguments GetPicture passes, then forwards to the real function so that the download
// can go on.
int32_t CountingOpen(DownloadHandle* handle, int32_t flags, const char* agent, int32_t redirects, int32_t cap) {
  ++opens;
  EXPECT_EQ(flags, 0);
  EXPECT_STREQ(agent, "Tarvina Test");
  EXPECT_EQ(redirects, 3);
  EXPECT_EQ(cap, -1);
  return OpenDownloadHandle(handle, flags, agent, redirects, cap);
}
// Leaves the handle null and reports failure, so GetPicture neither downloads nor closes.
int32_t FailingOpen(DownloadHandle*, int32_t, const char*, int32_t, int32_t) { return 0; }

TEST_F(Picture, TheLocatorTestIsCaseSensitiveAndComesFirst) {
  opens = 0;
  const kv::playback::DownloadLibrary counting{CountingOpen, DownloadFile, CloseDownloadHandle};
  std::string upper = server_.Url("/photo.jpg");
  upper.replace(0, 4, "HTTP");
  EXPECT_EQ(GetPicture(upper.c_str(), path_, &counting, milliseconds(1000)), E_FAIL);
  EXPECT_EQ(GetPicture("ftp://127.0.0.1/photo.jpg", path_, &counting, milliseconds(1000)), E_FAIL);
  EXPECT_EQ(GetPicture(nullptr, path_, &counting, milliseconds(1000)), E_FAIL);
  // Still 0 after three refused locators: they were turned away before the library was used.
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(GetPicture(server_.Url("/photo.jpg").c_str(), path_, &counting, milliseconds(10000)), S_OK);
  EXPECT_EQ(opens, 1);

  const kv::playback::DownloadLibrary failing{FailingOpen, DownloadFile, CloseDownloadHandle};
  // From here each call lacks one thing: a successful opening, then the library, then the event.
  EXPECT_EQ(GetPicture(server_.Url("/photo.jpg").c_str(), path_, &failing, milliseconds(1000)), E_FAIL);
  EXPECT_EQ(GetPicture(server_.Url("/photo.jpg").c_str(), path_, nullptr, milliseconds(1000)), E_FAIL);
  ClosePictureDoneEvent();
  EXPECT_EQ(GetPicture(server_.Url("/photo.jpg").c_str(), path_, &kLibrary, milliseconds(1000)), E_FAIL);
}

TEST_F(Picture, OnlyTheEndOfADownloadSignals) {
  auto done = CurrentPictureDoneEvent();
  EXPECT_EQ(kv::playback::PictureDownloadCallback(nullptr), -1);
  for (DownloadNotification n : {DownloadNotification{0xFEEDA002u, 0xCABEA002u, 1},
                                 DownloadNotification{0xFEEDA002u, 0xCABEA001u, 0},
                                 DownloadNotification{0xFEEDA001u, 0xCABEA001u, 1}}) {
    EXPECT_EQ(kv::playback::PictureDownloadCallback(&n), 1);
    EXPECT_FALSE(done->WaitFor(milliseconds(0)));
  }
  for (DownloadNotification ended : {DownloadNotification{0xFEEDA002u, 0xCABEA001u, 7},
                                     DownloadNotification{0xFEEDA002u, 0xCABEA0FFu, 0}}) {
    EXPECT_EQ(kv::playback::PictureDownloadCallback(&ended), 1);
    EXPECT_TRUE(done->WaitFor(milliseconds(0)));
  }
}

}  // namespace
