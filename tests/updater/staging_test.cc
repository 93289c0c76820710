// The installation through a staging area: the exchange of a mirror built
// beside the folder, and the start-up clean-up of what killed runs left.
#include "updater/staging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>

#include "tests/updater/fixtures.h"
#include "updater/recovery.h"

namespace kv::updater {
namespace {

using testing::ReadFile;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteFile;

// Entries of folder whose names start with the staging prefix.
std::vector<std::string> StagingFoldersIn(const std::string& folder) {
  // Only names are compared, so a folder that merely carries the prefix is counted as well. The
  // directory gives its entries in no set order, so the tests check how many there are and not
  // which comes first.
  std::vector<std::string> found;
  for (auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(".PackSetup-", 0) == 0) {
      found.push_back(entry.path().filename());
    }
  }
  return found;
}

// lstat does not follow links, so a link yields its own inode. 0 stands for a path that cannot be
// looked up.
ino_t InodeOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The folder under test carries what a plain rebuild would lose: narrow modes, a read-only file,
// an old time and a relative link. The tests stage files for it, then commit or drop the staging
// and compare the folder with its earlier state.
class StagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    target_ = work_.path() + "addon/";
    mkdir(target_.c_str(), 0750);
    mkdir((target_ + "sub").c_str(), 0700);
    WriteFile(target_ + "DEZERUON.dll", "old add-on");
    WriteFile(target_ + "keep.txt", "untouched");
    WriteFile(target_ + "sub/keep.dat", "old in sub");
    // The bytes go in before the mode is narrowed, because an ordinary user could not open the
    // file for writing afterwards.
    chmod((target_ + "sub/keep.dat").c_str(), 0444);
    // Access and modification time are both set far in the past; a copy that did not carry them
    // over would show the present time.
    struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, (target_ + "keep.txt").c_str(), old_times, 0);
    symlink("keep.txt", (target_ + "link").c_str());
  }
  // Stages relative -> bytes and commits; returns the commit's result.
  bool Install(const std::string& target_dir, const std::map<std::string, std::string>& files) {
    // A false result covers both a staging area that could not be made and a commit that failed.
    // The object is destroyed on return, so callers see the folder after the destructor has run.
    std::unique_ptr<Staging> staging = Staging::Create(target_dir);
    if (staging == nullptr) return false;
    // Keeps these tests on the exchange path; the journaled path has its own tests in
    // install_mounts_test.cc.
    EXPECT_TRUE(staging->exchanges());
    for (const auto& [relative, bytes] : files) WriteFile(staging->Add(relative), bytes);
    return staging->Commit();
  }
  TempDir work_;
  std::string target_;
};

TEST_F(StagingTest, ExchangeInstallsAndKeepsUnreplacedEntriesAsTheyWere) {
  // Access lists are extended attributes too; a user one stands for them.
  const bool has_attributes =
      setxattr((target_ + "sub").c_str(), "user.kv-test", "kept", 4, 0) == 0;
  auto before = Snapshot(target_);
  ino_t kept = InodeOf(target_ + "sub/keep.dat");
  ASSERT_TRUE(Install(target_, {{"DEZERUON.dll", "new add-on"}, {"sub/new.dat", "added"}}));

  EXPECT_EQ(ReadFile(target_ + "DEZERUON.dll"), "new add-on");
  EXPECT_EQ(ReadFile(target_ + "sub/new.dat"), "added");
  auto after = Snapshot(target_);
  for (const char* unchanged : {"keep.txt", "sub", "sub/keep.dat", "link"}) {
    EXPECT_EQ(after[unchanged], before[unchanged]) << unchanged;
  }
  EXPECT_EQ(InodeOf(target_ + "sub/keep.dat"), kept) << "the same file, not a copy";
  EXPECT_EQ(std::filesystem::read_symlink(target_ + "link"), "keep.txt");
  struct stat folder;
  ASSERT_EQ(stat(target_.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0750u);
  ASSERT_EQ(stat((target_ + "sub").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  char value[8] = {};
  if (has_attributes) {
    EXPECT_EQ(getxattr((target_ + "sub").c_str(), "user.kv-test", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
  EXPECT_TRUE(StagingFoldersIn(work_.path()).empty());
  // The folder now has six entries (DEZERUON.dll, keep.txt, link, sub and the two files in sub),
  // and addon itself makes seven.
  EXPECT_EQ(Snapshot(work_.path()).size(), after.size() + 1) << "nothing beside the folder";
}

TEST_F(StagingTest, ALinkThatIsTheFolderKeepsPointingWhereItPointed) {
  std::string link = work_.path() + "addon-link";
  ASSERT_EQ(symlink("addon", link.c_str()), 0);
  ASSERT_TRUE(Install(link + "/", {{"DEZERUON.dll", "new add-on"}}));
  EXPECT_EQ(std::filesystem::read_symlink(link), "addon");
  EXPECT_EQ(ReadFile(target_ + "DEZERUON.dll"), "new add-on");
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(target_)));
}

// If a staged path still shared its file with the installed one, or followed the link to keep.txt,
// these writes would change the installed folder before any commit.
TEST_F(StagingTest, WritingAStagedFileNeverWritesThroughToTheInstalledOne) {
  std::unique_ptr<Staging> staging = Staging::Create(target_);
  ASSERT_NE(staging, nullptr);
  auto before = Snapshot(target_);
  WriteFile(staging->Add("keep.txt"), "new");
  WriteFile(staging->Add("link"), "new, in place of the link");
  EXPECT_EQ(Snapshot(target_), before);
  staging.reset();  // no commit
  EXPECT_EQ(Snapshot(target_), before);
  EXPECT_TRUE(StagingFoldersIn(work_.path()).empty());
}

// A run killed while staging leaves its staging folder; the next start
// removes those with our marker and no live owner, and nothing else.
TEST_F(StagingTest, NextStartRemovesWhatKilledRunsLeftAndNothingElse) {
  // Waiting for each child makes sure that no owner is alive when the clean-up runs. The second
  // child stages while the first one's folder is still there, so the count of two also shows that
  // Create leaves such folders alone.
  for (int i = 0; i < 2; ++i) {
    pid_t child = fork();
    if (child == 0) {
      std::unique_ptr<Staging> staging = Staging::Create(target_);
      WriteFile(staging->Add("DEZERUON.dll"), std::string(100000, 'n'));
      _exit(0);  // as if killed: no destructor runs
    }
    int status = 0;
    waitpid(child, &status, 0);
  }
  ASSERT_EQ(StagingFoldersIn(work_.path()).size(), 2u);
  // This folder has the prefix and even a marker file, but with other content, so neither name may
  // be enough for removal.
  std::string foreign = work_.path() + ".PackSetup-foreign/";
  mkdir(foreign.c_str(), 0755);
  WriteFile(foreign + ".PackSetup-marker", "someone else's\n");
  WriteFile(foreign + "data", "not ours");
  std::string empty = work_.path() + ".PackSetup-empty";
  mkdir(empty.c_str(), 0755);
  std::unique_ptr<Staging> live = Staging::Create(target_);
  ASSERT_NE(live, nullptr);
  auto before = Snapshot(target_);

  RecoverEarlierRuns(target_);

  std::vector<std::string> left = StagingFoldersIn(work_.path());
  // Five folders were there before the clean-up: two from the children, the foreign one, the empty
  // one and the live one.
  ASSERT_EQ(left.size(), 2u) << "the live run's folder and the foreign one";
  EXPECT_EQ(ReadFile(foreign + "data"), "not ours");
  EXPECT_FALSE(std::filesystem::exists(empty)) << "empty: killed before its marker was written";
  EXPECT_EQ(Snapshot(target_), before);
  // The live staging area must not only still exist but remain usable up to its commit.
  WriteFile(live->Add("DEZERUON.dll"), "live run");
  EXPECT_TRUE(live->Commit()) << live->error();
  EXPECT_EQ(ReadFile(target_ + "DEZERUON.dll"), "live run");
}

}  // namespace
}  // namespace kv::updater
