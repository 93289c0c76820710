// Whole runs of the PackSetup program with the console back end: a copy of
// the program with its Update.cab beside it, a registry file, an add-on
// folder. Checks the messages, the exit code and the folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "tests/updater/fixtures.h"

namespace kv::updater {
namespace {

using testing::MakePeWithVersion;
using testing::MakeStoredCabinet;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Compared with the program's whole standard output, so an extra or missing line fails the test
// too.
const std::string kNotInstalled = "ｱｯﾌﾟﾃﾞｰﾄ対象がｲﾝｽﾄｰﾙされていません.\nｲﾝｽﾄｰﾙを中止します.\n";
const std::string kFailed = "ｲﾝｽﾄｰﾙ対象ﾌｧｲﾙの展開に失敗しました.\n";
const std::string kDone = "ｱｯﾌﾟﾃﾞｰﾄが完了しました.\n";
const char kGoodCode[] = "9F8E7D6C5B4A39281706F5E4D3C2B1A0";

// One run's inputs and its expected output. Versions are packed with two 16-bit parts to a word:
// ls 0x0004000A with ms 0 is 0.0.4.10. Mind the order in initialisers: the add-on's ls comes
// before its ms, but the control point's ms comes before its ls.
struct RunCase {
  const char* what;
  const char* m_dir;  // relative to the work folder; null: no value
  const char* package_code;  // null: no value
  uint32_t addon_ls;         // 0: no DEZERUON.dll
  uint32_t addon_ms;
  uint32_t control_ms;       // with control_ls; both 0: no ZORCPS_Kavari.dll
  uint32_t control_ls;
  // Read only by the table test; Run ignores it, so the other tests pass an empty string and
  // compare the output themselves.
  std::string expected_output;
};

class PackSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = work_.path() + "bin/";
    addon_ = work_.path() + "addon/";
    mkdir(bin_.c_str(), 0755);
    mkdir(addon_.c_str(), 0755);
    std::filesystem::copy_file(KV_PACKSETUP, bin_ + "PackSetup");
    WriteFile(bin_ + "Update.cab", MakeStoredCabinet({{"new.txt", "installed"}}));
  }
  // Runs the program (under prefix, e.g. a tracer); returns its standard
  // output and sets exit_code_.
  std::string Run(const RunCase& s, const std::string& prefix = "") {
    std::string reg = "Windows Registry Editor Version 5.00\r\n\r\n";
    if (s.m_dir != nullptr) {
      reg += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KAVARI\\Ossel Dromelle\\Network2]\r\n\"m_Dir\"=\"" +
             work_.path() + s.m_dir + "\"\r\n\r\n";
    }
    if (s.package_code != nullptr) {
      reg += "[HKEY_CLASSES_ROOT\\Installer\\Products\\5E0D3C2B1A09F8E7D6C5B4A392817065]\r\n"
             "\"PackageCode\"=\"" + std::string(s.package_code) + "\"\r\n";
    }
    WriteFile(work_.path() + "registry.reg", reg);
    if (s.addon_ls != 0 || s.addon_ms != 0) {
      WriteFile(addon_ + "DEZERUON.dll", MakePeWithVersion(s.addon_ms, s.addon_ls));
    }
    if (s.control_ls != 0 || s.control_ms != 0) {
      WriteFile(addon_ + "ZORCPS_Kavari.dll", MakePeWithVersion(s.control_ms, s.control_ls));
    }
    return testing::RunPackSetup(bin_, work_.path() + "registry.reg", KV_LIB_DIR, prefix, &exit_code_);
  }
  TempDir work_;
  std::string bin_;
  std::string addon_;
  int exit_code_ = -1;
};

TEST_F(PackSetupTest, ChecksDecideWhetherTheUpdateIsInstalled) {
  const RunCase cases[] = {
      {"no m_Dir", nullptr, kGoodCode, 0, 0, 0, 0, kNotInstalled},
      {"no package code", "addon/", nullptr, 0, 0, 0, 0, kNotInstalled},
      {"empty package code", "addon/", "", 0, 0, 0, 0, kNotInstalled},
      {"unknown package code", "addon/", "9F8E7D6C5B4A39281706F5E4D3C2B1A1", 0, 0, 0, 0, kNotInstalled},
      {"package code in lower case", "addon/", "1a2b3c4d5e6f70819203a4b5c6d7e8f9", 0, 0, 0, 0, kDone},
      {"add-on 0.0.4.10", "addon/", kGoodCode, 0x0004000A, 0, 0, 0, kDone},
      {"add-on 0.0.4.11", "addon/", kGoodCode, 0x0004000B, 0, 0, 0, kNotInstalled},
      {"add-on 0.1.0.0", "addon/", kGoodCode, 1, 0x00000001, 0, 0, kNotInstalled},
      {"control point 1.0.23.4", "addon/", kGoodCode, 0x0004000A, 0, 0x00010000, 0x00170004, kDone},
      {"control point 1.0.23.5", "addon/", kGoodCode, 0x0004000A, 0, 0x00010000, 0x00170005, kNotInstalled},
      {"control point 1.1.0.0", "addon/", kGoodCode, 0x0004000A, 0, 0x00010001, 0, kNotInstalled},
      {"control point 0.9.30.0", "addon/", kGoodCode, 0x0004000A, 0, 0x00000009, 0x001E0000, kNotInstalled},
      {"no add-on: control point unchecked", "addon/", kGoodCode, 0, 0, 0x00010001, 0, kDone},
  };
  for (const RunCase& s : cases) {
    std::filesystem::remove_all(addon_);
    mkdir(addon_.c_str(), 0755);
    EXPECT_EQ(Run(s), s.expected_output) << s.what;
    EXPECT_EQ(exit_code_, s.expected_output == kDone ? 0 : 1) << s.what;
    EXPECT_EQ(ReadFile(addon_ + "new.txt"), s.expected_output == kDone ? "installed" : "") << s.what;
  }
}

TEST_F(PackSetupTest, FolderWithoutFinalSeparatorInstallsIntoItsParent) {
  WriteFile(addon_ + "DEZERUON.dll", MakePeWithVersion(0, 0x0004000B));  // not looked at
  EXPECT_EQ(Run({"no separator", "addon", kGoodCode, 0, 0, 0, 0, ""}), kDone);
  EXPECT_EQ(ReadFile(work_.path() + "new.txt"), "installed");
  EXPECT_EQ(ReadFile(addon_ + "new.txt"), "");
}

TEST_F(PackSetupTest, FailedExtractionNeverSaysCompleteExitsOneAndChangesNothing) {
  WriteFile(bin_ + "Update.cab", MakeStoredCabinet({{"new.txt", "installed"}}).substr(0, 60));
  EXPECT_EQ(Run({"corrupt", "addon/", kGoodCode, 0, 0, 0, 0, ""}), kFailed);
  EXPECT_EQ(exit_code_, 1);
  EXPECT_TRUE(std::filesystem::is_empty(addon_));
}

// Killed right after the exchange, as it starts to remove the old tree
// (its first unlinkat): the folder is wholly new, the old tree waits beside
// it in its marked staging folder, and the next start removes that first.
TEST_F(PackSetupTest, KilledWhileRemovingTheOldTreeTheNextStartRemovesIt) {
  WriteFile(addon_ + "new.txt", "old");
  WriteFile(addon_ + "kept.txt", "kept");
  const RunCase install = {"install", "addon/", kGoodCode, 0, 0, 0, 0, ""};
  EXPECT_EQ(Run(install, "strace -f -o /dev/null -e trace=unlinkat "
                         "-e inject=unlinkat:signal=KILL:when=1"),
            "");
  EXPECT_EQ(ReadFile(addon_ + "new.txt"), "installed");
  EXPECT_EQ(ReadFile(addon_ + "kept.txt"), "kept");
  auto left = [&] {
    int count = 0;
    for (auto& entry : std::filesystem::directory_iterator(work_.path())) {
      count += entry.path().filename().string().rfind(".PackSetup-", 0) == 0;
    }
    return count;
  };
  EXPECT_EQ(left(), 1);
  unlink((bin_ + "Update.cab").c_str());
  EXPECT_EQ(Run(install), kFailed);
  EXPECT_EQ(left(), 0);
  EXPECT_EQ(ReadFile(addon_ + "new.txt"), "installed");
}

}  // namespace
}  // namespace kv::updater
