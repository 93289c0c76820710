/*
 * Runs MakeDisplayName over a table of name pairs, covering matching prefixes, near misses and the
 * empty name.
 */
#include "addon/session/friendly_name.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  const char* friendly;
  const char* display;
};

class MakeDisplayNameCases : public ::testing::TestWithParam<NameCase> {};

TEST_P(MakeDisplayNameCases, MovesAKnownProductNameToTheEnd) {
  // One side is a std::string, so this compares characters, not pointers.
  EXPECT_EQ(MakeDisplayName(GetParam().friendly), GetParam().display);
}

// A name equal to a whole row leaves nothing after the cut, so its result starts with the
// separator " - ".
INSTANTIATE_TEST_SUITE_P(
    Cases, MakeDisplayNameCases,
    ::testing::Values(NameCase{"Pallomedia Server - DEN", "DEN - Pallomedia Server - "},
                      NameCase{"Lirrup Music Server on STUDY", "STUDY - Lirrup Music Server on "},
                      NameCase{"Halden Media Server - ", " - Halden Media Server - "},  // the row's text exactly
                      NameCase{"Zentro Media Server x", "x - Zentro Media Server "},
                      NameCase{"My Storaxe Server box", "My Storaxe Server box"},      // only in the middle
                      NameCase{"Storaxe Server", "Storaxe Server"},                    // lacks the trailing blank
                      NameCase{"", ""}));

}  // namespace
