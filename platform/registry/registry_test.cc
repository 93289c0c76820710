/*
 * Checks the registry reader through real files: a test writes the bytes of an export file, then
 * queries them with ReadString or QueryStringValue. The fixture gives each test a fresh temporary
 * directory and points KV_REGISTRY at a file in it, so SetUp must run before any query. Several
 * tests rewrite the file between queries and so depend on the reader keeping nothing from an
 * earlier call.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace kv::registry {
namespace {

constexpr char kClsidKey[] = "CLSID\\{12345678-0000-0000-0000-000000000001}\\InprocServer32";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/kv_registry_testXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/registry.reg";
    setenv("KV_REGISTRY", path_.c_str(), 1);
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the file goes first; if it is already gone, unlink
    // fails harmlessly.
    unlink(path_.c_str());
    rmdir(dir_.c_str());
    unsetenv("KV_REGISTRY");
  }
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // the next query opens the file.
  void Write(const std::string& bytes) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string dir_;
  std::string path_;
};

// Blob continues on a second line, so finding m_Dir after it also shows that skipping a value
// takes its continuation along.
const std::string kExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CLASSES_ROOT\\CLSID\\{12345678-0000-0000-0000-000000000001}\\InprocServer32]\r\n"
    "@=\"/opt/kv/ZORCPS_Kavari.dll\"\r\n"
    "\"ThreadingModel\"=\"Apartment\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KAVARI\\Ossel Dromelle\\Network2]\r\n"
    "\"Flags\"=dword:00000001\r\n"
    "\"Blob\"=hex:01,02,03,\\\r\n"
    "  04,05\r\n"
    "\"m_Dir\"=\"C:\\\\Program Files\\\\Kv\\\\ \\\"q\\\" ﾃｽﾄ\\\\\"\r\n"
    "\"Empty\"=\"\"\r\n";

TEST_F(RegistryTest, ReadsStringsAndSkipsOtherTypes) {
  Write(kExport);
  EXPECT_EQ(ReadString(RootKey::kClassesRoot, kClsidKey, ""), "/opt/kv/ZORCPS_Kavari.dll");
  EXPECT_EQ(ReadString(RootKey::kClassesRoot, kClsidKey, "threadingmodel"), "Apartment");
  const char* key = "software\\KAVARI\\Ossel Dromelle\\Network2";
  EXPECT_EQ(ReadString(RootKey::kLocalMachine, key, "m_Dir"),
            "C:\\Program Files\\Kv\\ \"q\" ﾃｽﾄ\\");
  // An empty text is a present value, distinct from nullopt.
  EXPECT_EQ(ReadString(RootKey::kLocalMachine, key, "Empty"), "");
  EXPECT_EQ(ReadString(RootKey::kLocalMachine, key, "Flags"), std::nullopt);
  EXPECT_EQ(ReadString(RootKey::kLocalMachine, key, "Blob"), std::nullopt);
  EXPECT_EQ(ReadString(RootKey::kLocalMachine, key, "Missing"), std::nullopt);
  EXPECT_EQ(ReadString(RootKey::kCurrentUser, key, "m_Dir"), std::nullopt);
  // CLSID appears only as the beginning of a longer path, which does not make it a key with a
  // value.
  EXPECT_EQ(ReadString(RootKey::kClassesRoot, "CLSID", ""), std::nullopt);
}

TEST_F(RegistryTest, ReadsUtf16WithByteOrderMark) {
  std::string utf8 = "Windows Registry Editor Version 5.00\r\n[HKEY_USERS\\K]\r\n\"v\"=\"ｱｯﾌﾟ\"\r\n";
  std::u16string wide = u"Windows Registry Editor Version 5.00\r\n[HKEY_USERS\\K]\r\n\"v\"=\"ｱｯﾌﾟ\"\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : wide) {
    // Low byte first: U+FF71 is written as 71 FF.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  Write(bytes);
  EXPECT_EQ(ReadString(RootKey::kUsers, "K", "v"), "ｱｯﾌﾟ");
  Write("\xEF\xBB\xBF" + utf8);
  EXPECT_EQ(ReadString(RootKey::kUsers, "K", "v"), "ｱｯﾌﾟ");
}

TEST_F(RegistryTest, BadFilesReadAsAbsent) {
  const std::string good = "REGEDIT4\n[HKEY_USERS\\K]\n\"v\"=\"text\"\n";
  std::string utf16_without_bom;
  for (char c : good) {
    utf16_without_bom.push_back(c);
    utf16_without_bom.push_back('\0');
  }
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The first cut drops 4 bytes and leaves the value without its closing quote; the second keeps
  // 20 bytes and ends right after HKEY_USERS.
  const Case cases[] = {
      {"empty", ""},
      {"no header", "[HKEY_USERS\\K]\n\"v\"=\"text\"\n"},
      {"utf-16 without mark", utf16_without_bom},
      {"truncated inside the value", good.substr(0, good.size() - 4)},
      {"truncated inside the key", good.substr(0, 20)},
      {"text after the string", "REGEDIT4\n[HKEY_USERS\\K]\n\"v\"=\"text\"x\n"},
  };
  for (const Case& c : cases) {
    Write(c.bytes);
    EXPECT_EQ(ReadString(RootKey::kUsers, "K", "v"), std::nullopt) << c.what;
  }
  unlink(path_.c_str());
  EXPECT_EQ(ReadString(RootKey::kUsers, "K", "v"), std::nullopt) << "missing file";
}

TEST_F(RegistryTest, QueryFailsForValuesThatDoNotFitTheBuffer) {
  // The NUL counts: 259 letters take 260 bytes and just fit, 260 letters take 261 and fail. The
  // size is reported in both cases.
  for (size_t length : {258u, 259u, 260u, 300u}) {
    Write("REGEDIT4\n[HKEY_USERS\\K]\n\"v\"=\"" + std::string(length, 'a') + "\"\n");
    char buffer[260];
    uint32_t size = sizeof buffer;
    long status = QueryStringValue(RootKey::kUsers, "K", "v", buffer, &size);
    EXPECT_EQ(size, length + 1);
    if (length < 260) {
      ASSERT_EQ(status, kErrorSuccess) << length;
      EXPECT_EQ(std::string(buffer), std::string(length, 'a'));
    } else {
      EXPECT_EQ(status, kErrorMoreData) << length;
    }
  }
  uint32_t size = 10;
  char buffer[10];
  EXPECT_EQ(QueryStringValue(RootKey::kUsers, "K", "none", buffer, &size), kErrorFileNotFound);
}

}  // namespace
}  // namespace kv::registry
