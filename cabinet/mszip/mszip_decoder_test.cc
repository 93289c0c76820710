// The MSZIP decoder on zlib's blocks and on hand-made deflate streams.
#include "cabinet/mszip/mszip_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cabinet/testing/cab_builder.h"
#include "cabinet/testing/memory_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Deflate bits, least significant first; Huffman codes most significant first.
class BitWriter {
 public:
  // Starts with the signature, so a finished stream can go straight to decompress.
  BitWriter() : bytes_{'C', 'K'} {}
  BitWriter& Bits(uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) Bit((value >> i) & 1);
    return *this;
  }
  // The decoder takes bits from the low end, so the code's top bit has to be written first for
  // prefix decoding to work.
  BitWriter& Code(uint32_t code, unsigned n) {
    for (unsigned i = n; i-- > 0;) Bit((code >> i) & 1);
    return *this;
  }
  BitWriter& Align() {
    // Bits left in the last byte stay 0, and the next Bit opens a new byte.
    count_ = 0;
    return *this;
  }
  BitWriter& Byte(uint8_t b) {
    Align();
    bytes_.push_back(b);
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  // count_ is the number of bits used in the last byte. At 0 that byte is full or was closed by
  // Align, so a new one is added first.
  void Bit(uint32_t bit) {
    if (count_ == 0) bytes_.push_back(0);
    bytes_.back() |= uint8_t(bit << count_);
    count_ = (count_ + 1) & 7;
  }
  Bytes bytes_;
  unsigned count_ = 0;
};

class MszipTest : public ::testing::Test {
 protected:
  // A requested size of 0 selects the largest block, and the input size is that plus 12.
  void SetUp() override {
    uint32_t max_output = 0;
    uint32_t min_input = 0;
    ASSERT_EQ(kMszipDecoder.create(&max_output, nullptr, cabtest::MallocIo(), &min_input, &handle_),
              DecoderResult::Ok);
    EXPECT_EQ(max_output, 32768u);
    EXPECT_EQ(min_input, 32780u);
  }
  void TearDown() override { EXPECT_EQ(kMszipDecoder.destroy(handle_), DecoderResult::Ok); }

  // *produced goes in as the wanted count and still holds it after an error, so tests may read
  // window_ by it only after Ok.
  DecoderResult Decode(const Bytes& in, uint32_t* produced, uint32_t wanted = 32768) {
    *produced = wanted;
    return kMszipDecoder.decompress(handle_, in.data(), uint32_t(in.size()), window_.data(), produced);
  }

  void* handle_ = nullptr;
  // Shared by all decodes of a test and not cleared between them, since it is the history that the
  // next block refers to.
  Bytes window_ = Bytes(32768);
};

TEST_F(MszipTest, SizeQueryClampsAndTagsNothing) {
  // 0 and 40000 both become 32768, while 1000 is kept and gives an input size of 1012.
  for (uint32_t asked : {0u, 40000u, 1000u}) {
    uint32_t max_output = asked;
    uint32_t min_input = 0;
    EXPECT_EQ(kMszipDecoder.create(&max_output, nullptr, cabtest::MallocIo(), &min_input, nullptr),
              DecoderResult::Ok);
    EXPECT_EQ(max_output, asked == 1000 ? 1000u : 32768u);
    EXPECT_EQ(min_input, max_output + 12);
  }
  // Its first word is 0 rather than the marker, so each call must return before it touches any
  // other field.
  uint32_t wrong[8] = {};
  uint32_t produced = 0;
  EXPECT_EQ(kMszipDecoder.decompress(wrong, nullptr, 0, window_.data(), &produced),
            DecoderResult::BadHandle);
  EXPECT_EQ(kMszipDecoder.reset(wrong), DecoderResult::BadHandle);
  EXPECT_EQ(kMszipDecoder.destroy(wrong), DecoderResult::BadHandle);
  // One byte above the limit of 32780. The size is checked before the signature, hence
  // BufferOverflow although the block does not begin with CK.
  Bytes big(32781, 0);
  EXPECT_EQ(Decode(big, &produced), DecoderResult::BufferOverflow);
}

// zlib's blocks, each referring into the previous one, decode to the data.
TEST_F(MszipTest, BlocksWithHistoryFromThePreviousBlock) {
  Bytes data = cabtest::TestData(5 * 32768 + 1234, 31);
  std::vector<cabtest::BlockLayout> blocks = cabtest::MszipBlocks(data);
  Bytes out;
  for (const cabtest::BlockLayout& b : blocks) {
    uint32_t produced = 0;
    ASSERT_EQ(Decode(b.data, &produced), DecoderResult::Ok);
    ASSERT_EQ(produced, b.uncompressed);
    // Each block has to be copied out at once, because the next one overwrites the same window.
    out.insert(out.end(), window_.begin(), window_.begin() + produced);
  }
  EXPECT_EQ(out, data);

  // After a reset the second block's references reach before the history.
  ASSERT_EQ(kMszipDecoder.reset(handle_), DecoderResult::Ok);
  // window_ still holds old bytes here, so it is the handle's cleared history that causes the
  // refusal, not the buffer's content.
  uint32_t produced = 0;
  EXPECT_EQ(Decode(blocks[1].data, &produced), DecoderResult::DataError);
}

TEST_F(MszipTest, HistoryNeedsAFullPreviousBlock) {
  // A short block, then one that refers 100 bytes back into it.
  uint32_t produced = 0;
  // A stored block of 4 bytes; 0xFFFB is the complement of 4. Byte pads the three header bits to a
  // byte boundary first.
  Bytes literal = BitWriter().Bits(1, 1).Bits(0, 2).Byte(4).Byte(0).Byte(0xFB).Byte(0xFF).bytes();
  for (uint8_t b : {'a', 'b', 'c', 'd'}) literal.push_back(b);
  ASSERT_EQ(Decode(literal, &produced), DecoderResult::Ok);
  EXPECT_EQ(produced, 4u);
  // Fixed block: length 3 (code 257, 7 bits 0000001), distance code 0 (5 bits), EOB.
  Bytes back = BitWriter().Bits(1, 1).Bits(1, 2).Code(1, 7).Code(0, 5).Code(0, 7).bytes();
  // Distance code 0 means distance 1, which from position 0 would read the last byte of the
  // window. The 4-byte block never wrote that byte and left the history at 0.
  EXPECT_EQ(Decode(back, &produced), DecoderResult::DataError);
}

// A short match copied in whole words runs into history that the next match
// still needs: the distance-32768 copy must see the previous block's bytes.
TEST_F(MszipTest, WordCopiesKeepTheHistoryTheyRunInto) {
  Bytes previous = cabtest::TestData(32768, 34);
  BitWriter stored;
  // LEN 0x8000 with complement 0x7FFF: one stored block fills all 32768 bytes, which is what makes
  // the history valid for the next call.
  stored.Bits(1, 1).Bits(0, 2).Byte(0x00).Byte(0x80).Byte(0xFF).Byte(0x7F);
  Bytes first = stored.bytes();
  first.insert(first.end(), previous.begin(), previous.end());
  uint32_t produced = 0;
  ASSERT_EQ(Decode(first, &produced), DecoderResult::Ok);
  ASSERT_EQ(produced, 32768u);

  BitWriter fixed;
  fixed.Bits(1, 1).Bits(1, 2);
  // In the fixed code, literals below 144 have 8-bit codes starting at 0x30, so 'a' (0x61) becomes
  // 0x91.
  for (uint8_t c = 'a'; c <= 'h'; ++c) fixed.Code(0x30 + c, 8);
  // Distance code 5 covers 7 and 8, and its extra bit 1 selects 8, the smallest distance copied in
  // words. Code 29 starts at 24577, and 24577 + 8191 = 32768.
  fixed.Code(1, 7).Code(5, 5).Bits(1, 1);      // length 3, distance 8
  fixed.Code(8, 7).Code(29, 5).Bits(8191, 13);  // length 10, distance 32768
  fixed.Code(0, 7);
  ASSERT_EQ(Decode(fixed.bytes(), &produced), DecoderResult::Ok);
  Bytes expected = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'a', 'b', 'c'};
  // The 3-byte match at position 8 is copied as one word and runs over positions 11 to 15. The
  // next match reads positions 11 to 20 of the old window, so it shows whether those five bytes
  // were put back.
  expected.insert(expected.end(), previous.begin() + 11, previous.begin() + 21);
  EXPECT_EQ(Bytes(window_.begin(), window_.begin() + produced), expected);
}

TEST_F(MszipTest, HandMadeStreams) {
  // Stored block of length 0.
  Bytes empty_stored = BitWriter().Bits(1, 1).Bits(0, 2).Byte(0).Byte(0).Byte(0xFF).Byte(0xFF).bytes();
  // Dynamic block: 'A' (2 bits, 10), 256 (11), 257 (0); one distance code of
  // length 1; code-length code: 18 (0), 1 (10), 2 (11).
  BitWriter dynamic;
  dynamic.Bits(1, 1).Bits(2, 2).Bits(1, 5).Bits(0, 5).Bits(14, 4);  // 258 + 1 codes
  // In transmission order: place 2 is symbol 18, place 15 symbol 2 and place 17 symbol 1. Stopping
  // after 18 entries leaves out only symbol 15.
  const unsigned cl_lengths[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
  for (unsigned l : cl_lengths) dynamic.Bits(l, 3);
  // Symbol 18 stands for 11 zeros plus its 7-bit field, and 11 + 54 = 65 covers the symbols before
  // 'A'.
  dynamic.Code(0, 1).Bits(54, 7);                   // 65 zeros
  dynamic.Code(3, 2);                               // 'A': 2
  // One run holds at most 138 zeros, so 190 is split into 138 + 52.
  dynamic.Code(0, 1).Bits(127, 7).Code(0, 1).Bits(41, 7);  // 190 zeros
  dynamic.Code(3, 2).Code(2, 2).Code(2, 2);         // 256: 2, 257: 1, distance 0: 1
  // Sorted by length and then by symbol, 257 gets code 0, 'A' gets 10 and 256 gets 11. One literal
  // and a match of 3 give four letters.
  dynamic.Code(2, 2).Code(0, 1).Code(0, 1).Code(3, 2);  // 'A', length 3 at distance 1, end
  Bytes single_distance = dynamic.bytes();

  struct Case {
    const char* what;
    Bytes in;
    DecoderResult result;
    Bytes out;
  } cases[] = {
      {"stored block of length 0", empty_stored, DecoderResult::Ok, {}},
      {"one distance code of length 1", single_distance, DecoderResult::Ok, {'A', 'A', 'A', 'A'}},
      {"no CK", Bytes(empty_stored.begin() + 2, empty_stored.end()), DecoderResult::DataError, {}},
      {"block type 3", BitWriter().Bits(1, 1).Bits(3, 2).bytes(), DecoderResult::DataError, {}},
      {"NLEN not the complement", BitWriter().Bits(1, 1).Bits(0, 2).Byte(1).Byte(0).Byte(0xFE).Byte(0xFE).bytes(),
       DecoderResult::DataError, {}},
      {"LEN past the input", BitWriter().Bits(1, 1).Bits(0, 2).Byte(5).Byte(0).Byte(0xFA).Byte(0xFF).Byte('x').bytes(),
       DecoderResult::DataError, {}},
      {"distance before the history", BitWriter().Bits(1, 1).Bits(1, 2).Code(1, 7).Code(0, 5).bytes(),
       DecoderResult::DataError, {}},
      {"fixed distance code 30", BitWriter().Bits(1, 1).Bits(1, 2).Code(0x30 + 'a', 8).Code(1, 7).Code(30, 5).bytes(),
       DecoderResult::DataError, {}},
      {"fixed literal/length code 286", BitWriter().Bits(1, 1).Bits(1, 2).Code(0xC6, 8).bytes(),
       DecoderResult::DataError, {}},
      {"HLIT above 286", BitWriter().Bits(1, 1).Bits(2, 2).Bits(30, 5).Bits(0, 5).Bits(0, 4).bytes(),
       DecoderResult::DataError, {}},
      {"HDIST above 30", BitWriter().Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(30, 5).Bits(0, 4).bytes(),
       DecoderResult::DataError, {}},
      // Code-length code with three codes of length 1: over-subscribed.
      {"over-subscribed code set",
       BitWriter().Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4).Bits(1, 3).Bits(1, 3).Bits(1, 3).Bits(0, 3).bytes(),
       DecoderResult::DataError, {}},
      // Two codes of lengths 1 and 2: incomplete.
      {"incomplete code set",
       BitWriter().Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4).Bits(1, 3).Bits(2, 3).Bits(0, 3).Bits(0, 3).bytes(),
       DecoderResult::DataError, {}},
      // Codes 0 ("0") and 16 ("1"); the first length read is a repeat.
      {"repeat with no previous length",
       BitWriter().Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4).Bits(1, 3).Bits(0, 3).Bits(0, 3).Bits(1, 3)
           .Code(1, 1).Bits(0, 2).bytes(),
       DecoderResult::DataError, {}},
  };
  // The cases share one handle, but none fills the window, so the history stays 0 throughout and
  // their order does not matter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t produced = 0;
    ASSERT_EQ(Decode(c.in, &produced), c.result);
    if (c.result == DecoderResult::Ok) {
      EXPECT_EQ(Bytes(window_.begin(), window_.begin() + produced), c.out);
    }
  }
}

// A dynamic block whose code lengths are valid whatever HLIT and HDIST say:
// 'A' and 256 take one bit each, distance 0 one bit, all else 0. It decodes
// to "A" when the counts are in range; above 286 and 30 only the bound check
// can refuse it.
Bytes DynamicBlockWithCounts(unsigned hlit, unsigned hdist) {
  BitWriter w;
  // hlit must be 257 to 288 and hdist 1 to 32, the ranges the two 5-bit fields can express. The
  // last field, 14, announces 18 code-length entries.
  w.Bits(1, 1).Bits(2, 2).Bits(hlit - 257, 5).Bits(hdist - 1, 5).Bits(14, 4);
  // Code-length code: 18 "0", 1 "10", 0 "110", 17 "111".
  const unsigned cl_lengths[18] = {0, 3, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  for (unsigned l : cl_lengths) w.Bits(l, 3);
  // Writes n zero lengths: runs of 11 to 138 with symbol 18, then 3 to 10 with symbol 17, then
  // single zeros. For n = 190 that is 138 + 52; for n = 0 it writes nothing.
  auto zeros = [&w](unsigned n) {
    while (n >= 11) {
      const unsigned run = std::min(n, 138u);
      w.Code(0, 1).Bits(run - 11, 7);
      n -= run;
    }
    if (n >= 3) {
      w.Code(7, 3).Bits(n - 3, 3);
      n = 0;
    }
    for (; n > 0; --n) w.Code(6, 3);
  };
  zeros(65);
  w.Code(2, 2);  // 'A'
  zeros(190);
  w.Code(2, 2);  // 256
  // Pads the literal/length set to exactly hlit entries, so that the next length belongs to
  // distance 0 whatever the count is.
  zeros(hlit - 257);
  w.Code(2, 2);  // distance 0
  zeros(hdist - 1);
  // 'A' and 256 both have one-bit codes, given out in symbol order: 0 and 1.
  w.Code(0, 1).Code(1, 1);  // 'A', end of block
  return w.bytes();
}

TEST_F(MszipTest, LiteralAndDistanceCountsAboveTheAlphabetsAreRefused) {
  // The rows lie on the limits and just above them, for each count alone and for both together.
  struct Case {
    unsigned hlit, hdist;
    DecoderResult result;
  } cases[] = {
      {286, 30, DecoderResult::Ok},        {257, 1, DecoderResult::Ok},
      {287, 30, DecoderResult::DataError}, {288, 30, DecoderResult::DataError},
      {286, 31, DecoderResult::DataError}, {286, 32, DecoderResult::DataError},
      {288, 32, DecoderResult::DataError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hlit) + " " + std::to_string(c.hdist));
    uint32_t produced = 0;
    const DecoderResult result = Decode(DynamicBlockWithCounts(c.hlit, c.hdist), &produced);
    EXPECT_EQ(result, c.result);
    // Without this guard a wrongly refused block would be compared over the wanted 32768 bytes and
    // add a second, misleading failure.
    if (c.result == DecoderResult::Ok && result == c.result) {
      EXPECT_EQ(Bytes(window_.begin(), window_.begin() + produced), Bytes{'A'});
    }
  }
}

TEST_F(MszipTest, OutputStopsAtTheRequestedCount) {
  Bytes data = cabtest::TestData(32768, 32);
  Bytes block = cabtest::MszipBlocks(data)[0].data;
  uint32_t produced = 0;
  // The block holds far more than 1000 bytes, so decoding stops before the final end code and must
  // still report Ok.
  ASSERT_EQ(Decode(block, &produced, 1000), DecoderResult::Ok);
  EXPECT_EQ(produced, 1000u);
  EXPECT_EQ(Bytes(window_.begin(), window_.begin() + 1000), Bytes(data.begin(), data.begin() + 1000));
}

TEST_F(MszipTest, TruncatedStreamsEndWithoutReadingPastTheInput) {
  Bytes data = cabtest::TestData(32768, 33);
  Bytes block = cabtest::MszipBlocks(data)[0].data;
  // The first cut keeps only the signature: the missing header reads as an empty stored block
  // without a length, which is a data error.
  for (size_t cut = 2; cut < block.size(); cut += 997) {
    Bytes part(block.begin(), block.begin() + long(cut));
    // Asks for the spare capacity to be dropped, so that a read past the end would leave the
    // allocation and a memory checker could notice it.
    part.shrink_to_fit();
    uint32_t produced = 0;
    DecoderResult r = Decode(part, &produced);
    // Either result is valid, because the zero bits supplied past the end can happen to decode to
    // an end code or to enough output.
    EXPECT_TRUE(r == DecoderResult::DataError || (r == DecoderResult::Ok && produced <= 32768));
  }
}

}  // namespace
