/*
 * Sets the process-wide format from a table of supplementary texts and compares its MIME type and
 * size with the expected ones.
 */
#include "addon/model/current_item_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SupplementCase {
  const char* text;
  const char* mime;
  int64_t size;
};

class SetCurrentItemFormatCases : public ::testing::TestWithParam<SupplementCase> {};

TEST_P(SetCurrentItemFormatCases, TakesLineOneAndLineFour) {
  // A type and a size are stored first, so the cases that expect "" or 0 show that both members
  // are overwritten.
  TheCurrentItemFormat() = {"previous/type", 77};
  SetCurrentItemFormat(GetParam().text);
  EXPECT_EQ(TheCurrentItemFormat().mimeType, GetParam().mime);
  EXPECT_EQ(TheCurrentItemFormat().size, GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetCurrentItemFormatCases,
    ::testing::Values(
        SupplementCase{"video/mpeg\r\nMPEG_PS_NTSC\r\n0:30:00.000\r\n1073741824\r\n8000000", "video/mpeg", 1073741824},
        SupplementCase{"video/mpeg\r\n\r\n\r\n\r\n", "video/mpeg", 0},            // empty line 4
        SupplementCase{"video/mpeg\r\n\r\n\r\n8589934592\r\n", "video/mpeg", 8589934592},  // above 32 bits
        SupplementCase{"audio/L16;rate=44100\r\n\r\n\r\n 42abc\r\n", "audio/L16;rate=44100", 42},
        SupplementCase{"a\r\n\r\n\r\n-5", "a", -5},
        SupplementCase{"a\r\n\r\n\r\n99999999999999999999999", "a", INT64_MAX},  // saturates
        SupplementCase{"", "", 0},                                              // no playable resource
        SupplementCase{"image/jpeg", "image/jpeg", 0},
        SupplementCase{"x\r", "x", 0},                                          // CR at the very end
        SupplementCase{"x\r\ny\r\n", "x", 0}));

}  // namespace
