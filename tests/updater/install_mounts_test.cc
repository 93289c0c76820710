// Whole PackSetup runs on folders that are mount points or full file
// systems: small tmpfs mounts inside a private mount namespace that this
// test process creates (root needed, else skipped). Checks that the add-on
// folder ends wholly old or wholly new, that nothing beside it changed and
// that a journaled commit killed at any of its steps is finished by the
// next start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/updater/fixtures.h"
#include "updater/staging.h"

namespace kv::updater {
namespace {

using testing::CabFile;
using testing::MakeStoredCabinet;
using testing::ReadFile;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;

const std::string kFailed = "ｲﾝｽﾄｰﾙ対象ﾌｧｲﾙの展開に失敗しました.\n";
const std::string kDone = "ｱｯﾌﾟﾃﾞｰﾄが完了しました.\n";

bool g_private_mounts = false;

class MountedFolderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_private_mounts = geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                       mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }
  void SetUp() override {
    if (!g_private_mounts) GTEST_SKIP() << "needs root for a private mount namespace";
    bin_ = work_.path() + "bin/";
    home_ = work_.path() + "home/";
    addon_ = home_ + "addon/";
    mkdir(bin_.c_str(), 0755);
    mkdir(home_.c_str(), 0755);
    std::filesystem::copy_file(KV_PACKSETUP, bin_ + "PackSetup");
    WriteFile(work_.path() + "registry.reg",
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KAVARI\\Ossel Dromelle\\Network2]\r\n"
              "\"m_Dir\"=\"" + addon_ + "\"\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\Installer\\Products\\5E0D3C2B1A09F8E7D6C5B4A392817065]\r\n"
              "\"PackageCode\"=\"9F8E7D6C5B4A39281706F5E4D3C2B1A0\"\r\n");
  }
  void TearDown() override {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
  }
  void MountTmpfs(const std::string& path, const std::string& options) {
    mkdir(path.c_str(), 0755);
    ASSERT_EQ(mount("kv-test", path.c_str(), "tmpfs", 0, options.c_str()), 0) << path;
    mounts_.push_back(path);
  }
  // The old add-on folder: two files, one in a sub-folder.
  void MakeOldFolder() {
    mkdir(addon_.c_str(), 0755);
    mkdir((addon_ + "sub").c_str(), 0755);
    WriteFile(addon_ + "DEZERUON.dll", "old add-on");
    WriteFile(addon_ + "sub/data.bin", "old data");
  }
  // Runs PackSetup (under prefix, e.g. a tracer); returns its output and
  // sets exit_code_.
  std::string Run(const std::string& prefix = "") {
    return testing::RunPackSetup(bin_, work_.path() + "registry.reg", KV_LIB_DIR, prefix, &exit_code_);
  }
  TempDir work_;
  std::string bin_, home_, addon_;
  std::vector<std::string> mounts_;
  int exit_code_ = -1;
};

// Folders that cannot be exchanged: a mount point, and a folder whose
// parent takes no new entries (immutable, as a read-only parent is to a
// user who may not write it).
TEST_F(MountedFolderTest, FoldersThatCannotBeExchangedAreInstalledThroughTheJournal) {
  for (bool mount_point : {true, false}) {
    SCOPED_TRACE(mount_point ? "mount point" : "parent takes no entries");
    MountTmpfs(mount_point ? addon_ : home_, "size=1m");
    MakeOldFolder();
    int home = open(home_.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = FS_IMMUTABLE_FL;
    ASSERT_TRUE(mount_point || ioctl(home, FS_IOC_SETFLAGS, &flags) == 0) << "tmpfs flags";
    {
      std::unique_ptr<Staging> staging = Staging::Create(addon_);
      ASSERT_NE(staging, nullptr);
      EXPECT_FALSE(staging->exchanges());
    }
    WriteFile(bin_ + "Update.cab", MakeStoredCabinet({{"DEZERUON.dll", "new add-on"},
                                                      {"sub\\data.bin", "new data"},
                                                      {"added.txt", "added"}}));
    EXPECT_EQ(Run(), kDone);
    EXPECT_EQ(exit_code_, 0);
    EXPECT_EQ(ReadFile(addon_ + "DEZERUON.dll"), "new add-on");
    EXPECT_EQ(ReadFile(addon_ + "sub/data.bin"), "new data");
    EXPECT_EQ(Snapshot(home_).size(), 5u) << "addon/ with its 4 entries, nothing more";
    flags = 0;
    if (!mount_point) ioctl(home, FS_IOC_SETFLAGS, &flags);
    close(home);
    TearDown();
    mounts_.clear();
  }
}

// A move of the journaled commit that fails (here: a folder became a link
// after staging) undoes the moves before it, and the error is named.
TEST_F(MountedFolderTest, AFailedJournaledMoveIsUndoneAndNamed) {
  MountTmpfs(addon_, "size=1m");
  MakeOldFolder();
  auto before = Snapshot(addon_);
  std::unique_ptr<Staging> staging = Staging::Create(addon_);
  ASSERT_NE(staging, nullptr);
  WriteFile(staging->Add("DEZERUON.dll"), "new add-on");
  WriteFile(staging->Add("sub/data.bin"), "new data");
  ASSERT_EQ(rename((addon_ + "sub").c_str(), (addon_ + "moved").c_str()), 0);
  ASSERT_EQ(symlink("moved", (addon_ + "sub").c_str()), 0);

  EXPECT_FALSE(staging->Commit());
  EXPECT_EQ(staging->error().rfind("a folder of " + addon_ + "sub/data.bin: ", 0), 0u)
      << staging->error();
  EXPECT_EQ(ReadFile(addon_ + "DEZERUON.dll"), "old add-on");
  staging.reset();
  unlink((addon_ + "sub").c_str());
  rename((addon_ + "moved").c_str(), (addon_ + "sub").c_str());
  EXPECT_EQ(Snapshot(addon_), before);
}

// The journaled commit is killed just before each of its renames in turn
// (the first makes the journal; they are rename calls, while the extraction
// finishes each staged file with renameat, which strace counts apart and is
// left alone here); the next start, here without a cabinet,
// must leave the folder wholly old (no journal yet) or wholly new.
TEST_F(MountedFolderTest, AJournaledCommitKilledAtAnyStepIsFinishedByTheNextStart) {
  MountTmpfs(addon_, "size=1m");
  const std::string cabinet = MakeStoredCabinet(
      {{"DEZERUON.dll", "new add-on"}, {"sub\\data.bin", "new data"}, {"added.txt", "added"}});
  MakeOldFolder();
  WriteFile(bin_ + "Update.cab", cabinet);
  ASSERT_EQ(Run(), kDone);
  auto new_folder = Snapshot(addon_);

  int as_old = 0, as_new = 0;
  for (int step = 1; step < 20; ++step) {
    for (auto& entry : std::filesystem::directory_iterator(addon_)) {
      std::filesystem::remove_all(entry);
    }
    MakeOldFolder();
    auto old_folder = Snapshot(addon_);  // its times are those of this step
    WriteFile(bin_ + "Update.cab", cabinet);
    std::string killer = "strace -f -o /dev/null -e trace=rename "
                         "-e inject=rename:signal=KILL:when=" +
                         std::to_string(step);
    bool killed = Run(killer) != kDone;
    unlink((bin_ + "Update.cab").c_str());
    EXPECT_EQ(Run(), kFailed) << "step " << step;
    auto now = Snapshot(addon_);
    if (now == old_folder) {
      ++as_old;
    } else {
      EXPECT_EQ(now, new_folder) << "killed before rename " << step;
      ++as_new;
    }
    if (!killed) break;
  }
  EXPECT_EQ(as_old, 1) << "only a kill before the journal exists leaves the old folder";
  EXPECT_EQ(as_new, 6) << "kills before each of the five moves (two for each replaced file, one "
                          "for the new one), and the run that got to its end";
}

// A full file system and a read-only target file, for both ways of
// committing, and a sub-folder that is a mount point of its own (no hard
// link and no move reaches into it): the run fails with the failure message
// and exit status 1, and the folder and what lies beside it are as they were.
TEST_F(MountedFolderTest, FailuresLeaveTheFolderAndItsNeighboursAsTheyWere) {
  enum class Mounted { kParent, kFolder, kSubFolder };
  struct Case {
    const char* what;
    Mounted mounted;
    bool read_only_target;
    bool full;
  } cases[] = {
      {"exchange, full file system", Mounted::kParent, false, true},
      {"journal, full file system", Mounted::kFolder, false, true},
      {"exchange, read-only target", Mounted::kParent, true, false},
      {"journal, read-only target", Mounted::kFolder, true, false},
      {"sub-folder mounted apart", Mounted::kSubFolder, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.mounted == Mounted::kSubFolder) {
      mkdir(addon_.c_str(), 0755);
      MountTmpfs(addon_ + "sub", "size=256k");
    } else {
      MountTmpfs(c.mounted == Mounted::kFolder ? addon_ : home_, "size=256k");
    }
    MakeOldFolder();
    // The file that goes in first is moved back when a later one fails.
    std::vector<CabFile> files = {{"DEZERUON.dll", "new add-on"}, {"sub\\data.bin", "new data"}};
    if (c.read_only_target) chmod((addon_ + "DEZERUON.dll").c_str(), 0444);
    if (c.full) files.push_back({"big.bin", std::string(1 << 20, 'b')});
    WriteFile(bin_ + "Update.cab", MakeStoredCabinet(files));
    auto before = Snapshot(home_);
    auto program = Snapshot(bin_);
    EXPECT_EQ(Run(), kFailed);
    EXPECT_EQ(exit_code_, 1);
    EXPECT_EQ(Snapshot(home_), before);
    EXPECT_EQ(Snapshot(bin_), program);
    TearDown();
    mounts_.clear();
    std::filesystem::remove_all(home_);
    mkdir(home_.c_str(), 0755);
  }
}

TEST_F(MountedFolderTest, NoRoomForAStagingFolderIsNamed) {
  // Inodes for the root, the folder and its one file, and one more.
  MountTmpfs(home_, "nr_inodes=4");
  mkdir(addon_.c_str(), 0755);
  WriteFile(addon_ + "DEZERUON.dll", "old add-on");
  std::string error;
  EXPECT_EQ(Staging::Create(addon_, &error), nullptr);
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_EQ(Snapshot(home_).size(), 2u);
}

}  // namespace
}  // namespace kv::updater
