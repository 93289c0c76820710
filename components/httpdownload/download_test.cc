/*
 * Drives the download library against a loopback server, with a temporary cache home for each
 * fixture test. Callbacks arrive on the worker thread and are copied into a shared list under a
 * mutex, where the tests wait for them or check that none came. DownloadFile returns at the header
 * stage, so a test must wait for the note before it looks at the file.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/httpdownload/http_download.h"
#include "components/httpdownload/testing/cache_home.h"
#include "components/httpdownload/testing/loopback_http_server.h"

namespace {

using kv::testing::LoopbackHttpServer;
using kv::testing::Route;

std::mutex notes_mutex;
std::condition_variable notes_cv;
std::vector<DownloadNotification> notes;

int32_t Record(const DownloadNotification* n) {
  std::lock_guard lock(notes_mutex);
  notes.push_back(*n);
  notes_cv.notify_all();
  return 1;
}

// Takes the oldest note and removes it, so that a second call waits for a new one; gives up after
// 10 seconds.
bool WaitForNote(DownloadNotification* out) {
  std::unique_lock lock(notes_mutex);
  if (!notes_cv.wait_for(lock, std::chrono::seconds(10), [] { return !notes.empty(); })) return false;
  *out = notes.front();
  notes.erase(notes.begin());
  return true;
}

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_ = kv::testing::MakeTemporaryCacheHome("kvdl-");
    notes.clear();
    // The length is given because the body holds a zero byte, at which a plain C string would end.
    server_.Add("/pic.jpg", Route{200, "Content-Type: image/jpeg\r\n", std::string("\xFF\xD8 picture \0 bytes", 18)});
    ASSERT_EQ(OpenDownloadHandle(&handle_, 0, "Tarvina Test", 3, 4096), 1);
  }
  void TearDown() override {
    // Closing joins the worker, so it no longer writes to the folder when that is removed.
    CloseDownloadHandle(&handle_);
    ASSERT_TRUE(kv::testing::RemoveFolder(cache_));
  }

  int32_t Fetch(const std::string& url) {
    // Cleared so that a refused download shows started as 0, not the value of the one before.
    result_ = {};
    DownloadResult* p = &result_;
    return DownloadFile(handle_, url.c_str(), &p, Record);
  }

  // Files left in our cache folder.
  size_t CachedFiles() {
    size_t n = 0;
    if (DIR* d = opendir(Folder().c_str())) {
      while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
      closedir(d);
    }
    return n;
  }
  std::string Folder() const { return cache_ + "/kavari-network/pictures"; }

  std::string cache_;
  LoopbackHttpServer server_;
  DownloadHandle handle_ = nullptr;
  DownloadResult result_{};
};

TEST_F(Download, FetchesIntoAGeneratedFileOfThePrivateFolderAndSignalsCompletion) {
  ASSERT_EQ(Fetch(server_.Url("/pic.jpg")), 1);
  ASSERT_EQ(result_.started, 1);
  std::string path = result_.path;
  DownloadNotification note{};
  ASSERT_TRUE(WaitForNote(&note));
  EXPECT_EQ(note.kind, kDownloadNotifyDone);
  EXPECT_EQ(note.status, kDownloadStatusComplete);
  EXPECT_EQ(note.value, 1u);
  EXPECT_EQ(kv::testing::ReadFileBytes(path), std::string("\xFF\xD8 picture \0 bytes", 18));
  EXPECT_EQ(path.rfind(Folder() + "/picture-", 0), 0u) << path;
  EXPECT_EQ(path.find("pic.jpg"), std::string::npos);
  EXPECT_LT(path.size(), 260u);
  struct stat st{};
  ASSERT_EQ(stat(Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(server_.LastUserAgent(), "Tarvina Test");
}

// The last four locators fail the check of the text before a file is made. The others get as far
// as a cache file, so the count of 0 shows that it is removed again. /loop runs into the limit of
// 3 redirects set in SetUp.
TEST_F(Download, RefusesAtOnceWhatCannotBeFetched) {
  server_.Add("/missing", Route{404, "", "gone"});
  server_.Add("/broken", Route{500, "", "broken"});
  server_.Add("/to-ftp", Route{302, "Location: ftp://127.0.0.1/pic.jpg\r\n", ""});
  server_.Add("/to-file", Route{302, "Location: file:///etc/passwd\r\n", ""});
  server_.Add("/loop", Route{302, "Location: /loop\r\n", ""});
  server_.Add("/no-location", Route{302, "", ""});
  std::string unreachable = "http://127.0.0.1:1/pic.jpg";
  for (const std::string& url :
       {server_.Url("/missing"), server_.Url("/broken"), server_.Url("/to-ftp"), server_.Url("/to-file"),
        server_.Url("/loop"), server_.Url("/no-location"), unreachable, std::string("ftp://127.0.0.1/pic.jpg"),
        std::string("file:///etc/passwd"), std::string("http://127.0.0.1/p\xC3\xA9.jpg"),
        "http://127.0.0.1/" + std::string(3000, 'a')}) {
    EXPECT_EQ(Fetch(url), 0) << url;
    EXPECT_EQ(result_.started, 0);
  }
  EXPECT_EQ(CachedFiles(), 0u);
  std::lock_guard lock(notes_mutex);
  EXPECT_TRUE(notes.empty());
}

TEST_F(Download, FollowsAFewHttpRedirects) {
  server_.Add("/moved", Route{301, "Location: " + server_.Url("/pic.jpg") + "\r\n", ""});
  ASSERT_EQ(Fetch(server_.Url("/moved")), 1);
  DownloadNotification note{};
  ASSERT_TRUE(WaitForNote(&note));
  EXPECT_EQ(note.status, kDownloadStatusComplete);
  EXPECT_EQ(kv::testing::ReadFileBytes(result_.path).size(), 18u);
}

// Both answer 200 first, so Fetch gives 1 and the failure comes by callback. The 1000 bytes of
// /cut are under the cap of 4096, so it fails for its early end. The file is removed before the
// callback, which lets the count follow at once.
TEST_F(Download, ABodyOverTheCapOrCutShortFailsAndLeavesNoFile) {
  server_.Add("/endless", Route{200, "", "", true});
  server_.Add("/cut", Route{200, "", std::string(1000, 'c'), false, true});
  for (const char* path : {"/endless", "/cut"}) {
    ASSERT_EQ(Fetch(server_.Url(path)), 1) << path;
    DownloadNotification note{};
    ASSERT_TRUE(WaitForNote(&note)) << path;
    EXPECT_EQ(note.status, kDownloadStatusFailed) << path;
    EXPECT_EQ(note.value, 0u);
  }
  EXPECT_EQ(CachedFiles(), 0u);
}

// The default cap in place of 4096 gives the endless body room to be still running at the close.
// Close joins the worker, so no callback can come after it and the list can be checked without a
// wait.
TEST_F(Download, CloseEndsARunningDownloadWithoutACallback) {
  DownloadHandle big = nullptr;
  ASSERT_EQ(OpenDownloadHandle(&big, 0, "Tarvina Test", 3, -1), 1);
  server_.Add("/endless", Route{200, "", "", true});
  DownloadResult r{};
  DownloadResult* p = &r;
  ASSERT_EQ(DownloadFile(big, server_.Url("/endless").c_str(), &p, Record), 1);
  EXPECT_EQ(DownloadFile(big, server_.Url("/pic.jpg").c_str(), &p, Record), 0);  // one at a time
  EXPECT_EQ(CloseDownloadHandle(&big), 1);
  EXPECT_EQ(big, nullptr);
  std::lock_guard lock(notes_mutex);
  EXPECT_TRUE(notes.empty());
}

// Starts from a non-null handle to show that a refused open clears it, which is also why the last
// close gives 0.
TEST(DownloadHandleArguments, BadOptionsAreRefused) {
  DownloadHandle h = reinterpret_cast<DownloadHandle>(1);
  EXPECT_EQ(OpenDownloadHandle(&h, 1, "ua", 3, -1), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(OpenDownloadHandle(&h, 0, nullptr, 3, -1), 0);
  EXPECT_EQ(OpenDownloadHandle(&h, 0, "ua", 11, -1), 0);
  EXPECT_EQ(OpenDownloadHandle(&h, 0, "ua", 3, 0), 0);
  EXPECT_EQ(OpenDownloadHandle(nullptr, 0, "ua", 3, -1), 0);
  EXPECT_EQ(CloseDownloadHandle(&h), 0);
}

}  // namespace
