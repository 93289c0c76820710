#include "updater/extract.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "cabinet/testing/cab_builder.h"
#include "tests/updater/fake_backend.h"
#include "tests/updater/fixtures.h"
#include "updater/progress_dlg.h"
#include "updater/resources.h"

namespace kv::updater {
namespace {

using testing::CabFile;
using testing::FakeBackendGuard;
using testing::FakeUi;
using testing::MakeStoredCabinet;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;

// The packed DOS form used in cabinets: years since 1980 from bit 9, so 45 is 2025, then the month
// from bit 5 and the day in the low five bits.
constexpr uint16_t kDate = (45 << 9) | (6 << 5) | 15;  // 2025-06-15
// Seconds are stored in steps of two, so 15 stands for 30 and odd seconds cannot be expressed.
constexpr uint16_t kTime = (13 << 11) | (45 << 5) | 15;  // 13:45:30

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kv::ui::AfxSetResources(PackSetupResources());
    target_ = work_.path() + "addon/";
    mkdir(target_.c_str(), 0755);
    cabinet_ = work_.path() + "Update.cab";
    WriteFile(target_ + "DEZERUON.dll", "old add-on, longer than the new one");
    WriteFile(target_ + "keep.txt", "untouched");
    mkdir((target_ + "sub").c_str(), 0755);
  }
  bool Extract(const std::vector<CabFile>& files, CProgressDlg* dialog = nullptr) {
    WriteFile(cabinet_, MakeStoredCabinet(files));
    return ExtractCabinet(cabinet_.c_str(), target_.c_str(), dialog);
  }
  TempDir work_;
  std::string target_;
  std::string cabinet_;
};

TEST_F(ExtractTest, WholeUpdateRestoresDatesTimesAndAttributes) {
  FakeUi ui;
  FakeBackendGuard guard(&ui);
  CProgressDlg dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  std::vector<CabFile> files = {
      {"DEZERUON.dll", "new", kDate, kTime, 0x20},
      {"sub\\ro.txt", "read-only", kDate, kTime, 0x41},  // run-after bit and read-only
      {"bad-date.txt", "kept times", 0xFFFF, 0xFFFF, 0x06},
  };
  time_t before = time(nullptr);
  EXPECT_TRUE(Extract(files, &dialog));

  EXPECT_EQ(ReadFile(target_ + "DEZERUON.dll"), "new");
  EXPECT_EQ(ReadFile(target_ + "sub/ro.txt"), "read-only");
  EXPECT_EQ(ReadFile(target_ + "keep.txt"), "untouched");
  struct stat info;
  ASSERT_EQ(stat((target_ + "DEZERUON.dll").c_str(), &info), 0);
  struct tm local = {};
  localtime_r(&info.st_mtime, &local);
  EXPECT_EQ(local.tm_year, 125);
  EXPECT_EQ(local.tm_mon, 5);
  EXPECT_EQ(local.tm_mday, 15);
  EXPECT_EQ(local.tm_hour, 13);
  EXPECT_EQ(local.tm_min, 45);
  EXPECT_EQ(local.tm_sec, 30);
  EXPECT_NE(info.st_mode & 0200, 0u);
  ASSERT_EQ(stat((target_ + "sub/ro.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0222, 0u) << "read-only has no write bits";
  ASSERT_EQ(stat((target_ + "bad-date.txt").c_str(), &info), 0);
  EXPECT_GE(info.st_mtime, before) << "an invalid date keeps the writing's time";
  EXPECT_NE(info.st_mode & 0200, 0u) << "hidden and system change nothing";

  // Nothing but the three files and what was there before.
  std::map<std::string, std::string> after = Snapshot(target_);
  EXPECT_EQ(after.size(), 5u);
  // 0..100 at 0%, then 0..3, one status line and one step per file.
  const std::vector<std::string> expected = {
      "0%",
      "ﾌｧｲﾙ: DEZERUON.dll をｺﾋﾟｰしています.", "33%",
      "ﾌｧｲﾙ: sub\\ro.txt をｺﾋﾟｰしています.", "66%",
      "ﾌｧｲﾙ: bad-date.txt をｺﾋﾟｰしています.", "100%"};
  EXPECT_EQ(ui.history, expected);
}

TEST_F(ExtractTest, EmptyCabinetSucceedsAndChangesNothing) {
  auto before = Snapshot(target_);
  EXPECT_TRUE(Extract({}));
  EXPECT_EQ(Snapshot(target_), before);
}

TEST_F(ExtractTest, FailuresLeaveTheFolderAsItWas) {
  const std::string good = MakeStoredCabinet({{"DEZERUON.dll", std::string(5000, 'n')},
                                              {"second.dll", "two"}});
  std::string bad_checksum = good;
  bad_checksum[good.size() - 5000 - 3 - 8] = 1;  // a non-zero checksum that cannot match
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header only", good.substr(0, 36)},
      {"truncated data", good.substr(0, good.size() - 10)},
      {"bad checksum", bad_checksum},
      {"not a cabinet", "MSCX" + good.substr(4)},
  };
  auto before = Snapshot(target_);
  for (const Case& c : cases) {
    WriteFile(cabinet_, c.bytes);
    EXPECT_FALSE(ExtractCabinet(cabinet_.c_str(), target_.c_str(), nullptr)) << c.what;
    EXPECT_EQ(Snapshot(target_), before) << c.what;
  }
  unlink(cabinet_.c_str());
  EXPECT_FALSE(ExtractCabinet(cabinet_.c_str(), target_.c_str(), nullptr)) << "missing";
  EXPECT_EQ(Snapshot(target_), before);
}

TEST_F(ExtractTest, WriteFailureLeavesTheFolderAsItWas) {
  WriteFile(cabinet_, MakeStoredCabinet({{"a.dll", "small"}, {"DEZERUON.dll", std::string(20000, 'x')}}));
  auto before = Snapshot(target_);
  // A file size limit makes writes fail as a full disk would.
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit limited = saved;
  limited.rlim_cur = 4096;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limited);
  bool result = ExtractCabinet(cabinet_.c_str(), target_.c_str(), nullptr);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(result);
  EXPECT_EQ(Snapshot(target_), before);
}

TEST_F(ExtractTest, ReadOnlyTargetFailsTheWholeExtraction) {
  WriteFile(target_ + "locked.dll", "old");
  chmod((target_ + "locked.dll").c_str(), 0444);
  auto before = Snapshot(target_);
  EXPECT_FALSE(Extract({{"first.dll", "new"}, {"locked.dll", "new"}}));
  EXPECT_EQ(Snapshot(target_), before);
}

TEST_F(ExtractTest, HostileNamesAreRefused) {
  TempDir outside;
  ASSERT_EQ(symlink(outside.path().c_str(), (target_ + "link").c_str()), 0);
  const char* names[] = {
      "/tmp/evil.txt", "\\evil.txt", "C:evil.txt", "c:\\evil.txt", "..\\evil.txt",
      "sub/../../evil.txt", "sub\\..\\..\\evil.txt", "..", "link\\evil.txt", "missing\\x.txt",
      "sub\\",
  };
  auto before = Snapshot(target_);
  for (const char* name : names) {
    EXPECT_FALSE(Extract({{"fine.txt", "ok"}, {name, "evil"}})) << name;
    EXPECT_EQ(Snapshot(target_), before) << name;
    EXPECT_TRUE(Snapshot(outside.path()).empty()) << name;
  }
  struct stat info;
  EXPECT_NE(stat((work_.path() + "evil.txt").c_str(), &info), 0);
}

TEST_F(ExtractTest, AnExistingLinkIsReplacedNotFollowed) {
  TempDir outside;
  WriteFile(outside.path() + "victim", "victim");
  ASSERT_EQ(symlink((outside.path() + "victim").c_str(), (target_ + "ZORCPS_Kavari.dll").c_str()), 0);
  EXPECT_TRUE(Extract({{"ZORCPS_Kavari.dll", "new"}}));
  EXPECT_EQ(ReadFile(outside.path() + "victim"), "victim");
  EXPECT_EQ(ReadFile(target_ + "ZORCPS_Kavari.dll"), "new");
}

// Update.cab continues its last file into the next cabinet of its set. Only
// a plain name beside it is followed; the cabinet itself, or one outside its
// folder, ends the extraction with the folder as it was.
TEST_F(ExtractTest, ASetIsReadOnlyFromTheCabinetsOwnFolder) {
  const std::vector<uint8_t> data = cabtest::TestData(3000, 12);
  auto first = [&data](const std::string& next) {
    cabtest::CabLayout layout;
    layout.next = {{next, ""}};
    layout.folders = {{0, {{std::vector<uint8_t>(data.begin(), data.begin() + 2000), 2000}}}};
    layout.files = {{"a.dll", 1000, 0, 0}, {"b.dll", 2000, 1000, 0xFFFE}};
    return cabtest::BuildCabinet(layout);
  };
  cabtest::CabLayout second;
  second.index = 1;
  second.previous = {{"Update.cab", ""}};
  second.folders = {{0, {{std::vector<uint8_t>(data.begin() + 2000, data.end()), 1000}}}};
  second.files = {{"b.dll", 2000, 1000, 0xFFFD}};
  const std::vector<uint8_t> second_bytes = cabtest::BuildCabinet(second);
  const std::string folder = work_.path() + "cab/";
  mkdir(folder.c_str(), 0755);
  mkdir((folder + "sub").c_str(), 0755);
  for (const std::string& dir : {work_.path(), folder, folder + "sub/"}) {
    WriteFile(dir + "Update2.cab", std::string(second_bytes.begin(), second_bytes.end()));
  }
  auto before = Snapshot(target_);
  for (const char* next : {"../Update2.cab", "..\\Update2.cab", "sub/Update2.cab", "Update.cab", ""}) {
    SCOPED_TRACE(next);
    const std::vector<uint8_t> bytes = first(next);
    WriteFile(folder + "Update.cab", std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(ExtractCabinet((folder + "Update.cab").c_str(), target_.c_str(), nullptr));
    EXPECT_EQ(Snapshot(target_), before);
  }
  const std::vector<uint8_t> bytes = first("Update2.cab");
  WriteFile(folder + "Update.cab", std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(ExtractCabinet((folder + "Update.cab").c_str(), target_.c_str(), nullptr));
  EXPECT_EQ(ReadFile(target_ + "b.dll"), std::string(data.begin() + 1000, data.end()));
}

// A set written by `cabx create -s`, one file running through all three
// cabinets, is extracted whole from its first cabinet, for every method.
TEST_F(ExtractTest, ASetWrittenByCabxExtractsWhole) {
  std::string big(90000, 0);
  uint32_t x = 12345;
  for (char& ch : big) ch = char((x = x * 1103515245u + 12345u) >> 24);  // incompressible
  const std::string input = work_.path() + "in/";
  mkdir(input.c_str(), 0755);
  WriteFile(input + "ZORCPS_Kavari.dll", big);
  WriteFile(input + "DEZERUON.dll", "new add-on");
  for (const char* method : {"none", "mszip", "lzx:16", "quantum:16"}) {
    SCOPED_TRACE(method);
    const std::string command = "cd '" + input + "' && '" KV_CABX "' create -m " + method +
                                " -s 40000 '" + cabinet_ + "' DEZERUON.dll ZORCPS_Kavari.dll";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(access((work_.path() + "Update3.cab").c_str(), F_OK), 0);
    ASSERT_TRUE(ExtractCabinet(cabinet_.c_str(), target_.c_str(), nullptr));
    EXPECT_EQ(ReadFile(target_ + "ZORCPS_Kavari.dll"), big);
    EXPECT_EQ(ReadFile(target_ + "DEZERUON.dll"), "new add-on");
  }
}

}  // namespace
}  // namespace kv::updater
