// Output files on a real file system: links at a file's name are replaced,
// links in place of folders are refused, nothing outside the root changes.
#include "cabinet/posix/output_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stored times are taken as local time, so the expected timestamp needs a fixed zone.
    setenv("TZ", "UTC", 1);
    tzset();
    // The process id keeps parallel runs apart; leftovers under a reused id are removed next.
    base_ = fs::temp_directory_path() / ("output-file-test-" + std::to_string(getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "root");
    fs::create_directories(base_ / "outside");
    std::ofstream(base_ / "outside" / "victim") << "victim";
    root_ = (base_ / "root").string() + "/";
  }
  void TearDown() override { fs::remove_all(base_); }

  // Writes `text` as `relative` under the root; errno on failure.
  bool Write(const std::string& relative, const std::string& text, bool create = true,
             uint16_t attributes = 0x20) {
    int folder = cab::OpenFolderOf(root_, relative, create);
    if (folder < 0) return false;
    size_t slash = relative.rfind('/');
    cab::OutputFile file;
    // Passes on only the last part: "a/b/c.txt" gives "c.txt", and a name without a slash is used
    // whole.
    if (!cab::CreateOutputFile(folder, relative.substr(slash == std::string::npos ? 0 : slash + 1),
                               &file)) {
      return false;
    }
    EXPECT_EQ(write(file.handle, text.data(), text.size()), ssize_t(text.size()));
    // The date packs years since 1980, month and day: 45, 6 and 15 are 15 June 2025. The time has
    // the hour, 13, in its top five bits.
    return cab::FinishOutputFile(&file, uint16_t(45 << 9 | 6 << 5 | 15), uint16_t(13 << 11), attributes);
  }

  fs::path base_;
  std::string root_;
};

TEST_F(OutputFileTest, ALinkAtTheFilesNameIsReplacedNotFollowed) {
  fs::create_symlink(base_ / "outside" / "victim", base_ / "root" / "file");
  // Writing through this dangling link would create outside/new, so the absence of that file is
  // checked at the end.
  fs::create_symlink(base_ / "outside" / "new", base_ / "root" / "dangling");
  ASSERT_TRUE(Write("file", "new"));
  ASSERT_TRUE(Write("dangling", "new"));
  EXPECT_FALSE(fs::is_symlink(base_ / "root" / "file"));
  EXPECT_EQ(ReadText(base_ / "root" / "file"), "new");
  EXPECT_EQ(ReadText(base_ / "outside" / "victim"), "victim");
  EXPECT_FALSE(fs::exists(base_ / "outside" / "new"));
}

TEST_F(OutputFileTest, ALinkOrAFileInPlaceOfAFolderIsRefused) {
  // The link leads to a real folder, so following it would succeed and reach the victim file.
  fs::create_symlink(base_ / "outside", base_ / "root" / "sub");
  std::ofstream(base_ / "root" / "plain") << "x";
  // With create set, the refusal must also not turn into making a folder.
  for (bool create : {true, false}) {
    for (const char* name : {"sub/victim", "sub/deeper/x", "plain/x"}) {
      errno = 0;
      EXPECT_FALSE(Write(name, "evil", create)) << name;
      EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << name << ": " << std::strerror(errno);
    }
  }
  EXPECT_EQ(ReadText(base_ / "outside" / "victim"), "victim");
  // The one entry is the victim file, so nothing was added next to it.
  EXPECT_EQ(std::distance(fs::directory_iterator(base_ / "outside"), fs::directory_iterator()), 1);
}

TEST_F(OutputFileTest, FoldersAreMadeOnlyWhenAsked) {
  errno = 0;
  EXPECT_FALSE(Write("a/b/c.txt", "x", false));
  EXPECT_EQ(errno, ENOENT);
  ASSERT_TRUE(Write("a/b/c.txt", "abc", true));
  EXPECT_EQ(ReadText(base_ / "root" / "a" / "b" / "c.txt"), "abc");
}

TEST_F(OutputFileTest, FinishingSetsTheTimeAndReadOnlyAndLeavesNoTemporary) {
  // 0x21 contains the read-only bit 0x01 and 0x26 does not; the other bits must not affect the
  // mode.
  ASSERT_TRUE(Write("ro.txt", "ro", true, 0x21));
  ASSERT_TRUE(Write("rw.txt", "rw", true, 0x26));
  struct stat info;
  ASSERT_EQ(stat((root_ + "ro.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1749992400);  // 2025-06-15 13:00:00
  EXPECT_EQ(info.st_mode & 0222, 0u);
  ASSERT_EQ(stat((root_ + "rw.txt").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & 0200, 0u);

  // A name without a slash opens the root itself.
  int folder = cab::OpenFolderOf(root_, "gone.txt", false);
  cab::OutputFile file;
  ASSERT_TRUE(cab::CreateOutputFile(folder, "gone.txt", &file));
  // DiscardOutputFile leaves the handle open, so it is closed here first.
  close(file.handle);
  cab::DiscardOutputFile(&file);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(base_ / "root")) names.push_back(e.path().filename());
  // Directory order is unspecified. The exact list also shows that neither a temporary file nor
  // gone.txt remains.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ro.txt", "rw.txt"}));
}

}  // namespace
