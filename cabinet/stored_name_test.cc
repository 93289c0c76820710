// The rules for stored file names and next-cabinet names.
#include "cabinet/stored_name.h"

#include <gtest/gtest.h>

namespace {

TEST(StoredNameTest, NamesBecomeRelativePathsInsideTheFolder) {
  // Only parts equal to "." or ".." are special, so "..." and "a..b" pass through unchanged.
  const std::pair<const char*, const char*> kept[] = {
      {"a.txt", "a.txt"},          {"a\\b/c.txt", "a/b/c.txt"}, {"...", "..."},
      {"a\\\\b", "a/b"},           {".\\a\\.\\b", "a/b"},       {"a..b\\..c", "a..b/..c"},
      {"1:x", "1:x"},  // a colon after a digit is no drive letter
  };
  for (const auto& [stored, path] : kept) EXPECT_EQ(cab::StoredNameToPath(stored), path) << stored;
  // "a/../b" would stay inside the folder, yet it is refused: a ".." part is never resolved.
  for (const char* refused : {"", ".", "..", "a\\.", "a\\..", "\\x", "/x", "x\\", "x/", "c:x",
                              "C:\\x", "a\\..\\..\\x", "a/../b", "..\\x"}) {
    EXPECT_FALSE(cab::StoredNameToPath(refused).has_value()) << refused;
  }
}

TEST(StoredNameTest, ANextCabinetIsAPlainFileName) {
  for (const char* plain : {"b.cab", "Update2.cab", "...", "a..b"}) {
    EXPECT_TRUE(cab::IsPlainFileName(plain)) << plain;
  }
  // Both separators are tried, as is "c:b.cab", which has no separator and is caught by the drive
  // letter check alone.
  for (const char* other : {"", ".", "..", "../b.cab", "..\\b.cab", "sub/b.cab", "sub\\b.cab",
                            "/b.cab", "c:b.cab"}) {
    EXPECT_FALSE(cab::IsPlainFileName(other)) << other;
  }
}

}  // namespace
