#include "cabinet/lzx/lzx_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cabinet/encode/lzx_bit_writer.h"
#include "cabinet/encode/lzx_encoder.h"
#include "cabinet/encode/lzx_stream_encoder.h"
#include "cabinet/lzx/lzx_format.h"
#include "cabinet/testing/codec_test_support.h"
#include "cabinet/testing/memory_files.h"

namespace {

using cabtest::Bytes;
using cabtest::Frames;
using cabtest::kFrame;

constexpr uint32_t kInputSlack = 6144;

// The LZX decoder driven as the engine drives it (see BlockDecoder); it
// reports no output for a block it cannot decode.
class Decoder : public cabtest::BlockDecoder {
 public:
  explicit Decoder(int exponent)
      : BlockDecoder(kLzxDecoder, exponent, kFrame, cabtest::CountCheck::kWantedWhenOkNoneOnError) {}
};

Bytes Text(size_t size) {
  static const char* const kWords[] = {"cabinet ", "folder ", "block ", "window ", "match ",
                                       "the ", "of ", "and ", "data\n", "stream, "};
  return cabtest::WordText(kWords, 7, size);
}

Bytes Random(size_t size, uint32_t seed = 3) { return cabtest::RandomBytes(size, seed); }

// Code-like bytes with many E8 calls to nearby targets, after an "MZ" header.
Bytes Executable(size_t size) {
  std::mt19937 rng(11);
  Bytes out = {'M', 'Z'};
  while (out.size() < size) {
    if (rng() % 3 == 0) {
      // Targets run from -20000 to 19999, so both signs of operand occur.
      int32_t target = int32_t(rng() % 40000) - 20000;
      out.push_back(0xE8);
      // The operand is stored low byte first, as x86 does.
      for (int b = 0; b < 4; ++b) out.push_back(uint8_t(uint32_t(target) >> (8 * b)));
    } else {
      static const uint8_t kOps[] = {0x55, 0x89, 0xE5, 0x8B, 0x45, 0x08, 0xC3, 0x90};
      out.push_back(kOps[rng() % 8]);
    }
  }
  out.resize(size);
  return out;
}

// Fixed-size records whose fields change now and then: matches alternate
// between a few distances, the repeated offsets' case.
Bytes Records(size_t size) {
  std::mt19937 rng(13);
  Bytes record(24, 'r'), out;
  while (out.size() < size) {
    // One byte changes per record, so the rest still matches at distance 24.
    record[rng() % 24] = uint8_t(rng());
    out.insert(out.end(), record.begin(), record.end());
    // Two extra bytes push the next record along, so its match distance becomes 26 for once and
    // then returns to 24.
    if (rng() % 5 == 0) out.insert(out.end(), {uint8_t(rng()), uint8_t(rng())});
  }
  out.resize(size);
  return out;
}

Frames EncodeFolder(const Bytes& data, int exponent) {
  return cabtest::EncodeFrames(MakeLzxEncoder(exponent).get(), data);
}

// A failed ASSERT leaves only this helper, so a calling loop goes on with its next case.
void ExpectRoundTrip(const Frames& frames, const Bytes& data, int exponent) {
  Decoder decoder(exponent);
  ASSERT_EQ(decoder.created(), DecoderResult::Ok);
  Bytes out;
  ASSERT_EQ(decoder.Folder(frames, data.size(), &out), DecoderResult::Ok);
  ASSERT_EQ(out.size(), data.size());
  EXPECT_TRUE(out == data);
}

class LzxWindowTest : public testing::TestWithParam<int> {};

TEST_P(LzxWindowTest, RoundTripsTextRandomAndExecutableData) {
  const int exponent = GetParam();
  for (const Bytes& data : {Text(150000), Random(70000), Executable(120000), Records(50000)}) {
    Frames frames = EncodeFolder(data, exponent);
    ExpectRoundTrip(frames, data, exponent);
  }
  // Text compresses well; random data falls back to uncompressed blocks.
  size_t text_size = 0, random_size = 0;
  for (const Bytes& f : EncodeFolder(Text(150000), exponent)) text_size += f.size();
  for (const Bytes& f : EncodeFolder(Random(70000), exponent)) random_size += f.size();
  // The limit for text is 37500 bytes. For random data the 200 spare bytes cover the headers and
  // padding around data that is stored as it is.
  EXPECT_LT(text_size, 150000u / 4);
  EXPECT_LT(random_size, 70000u + 200);
}

// Range leaves out its end, so the exponents are 15 to 21.
INSTANTIATE_TEST_SUITE_P(AllWindows, LzxWindowTest, testing::Range(15, 22));

TEST(LzxFormatTest, PositionSlotCounts) {
  // Each doubling of the window adds two slots up to 36 slots at 2^18. Beyond that a slot spans
  // 2^17 bytes, so 2^20 needs 42 slots and 2^21 needs 50.
  const int expected[] = {30, 32, 34, 36, 38, 42, 50};
  for (int e = 15; e <= 21; ++e) EXPECT_EQ(lzx::PositionSlotCount(e), expected[e - 15]) << e;
}

// Streams made block by block, to reach each path of the decoder.
struct Piece {
  // Counted in uncompressed bytes.
  size_t size;
  int type;
};

Frames EncodePieces(const Bytes& data, const std::vector<Piece>& pieces, uint32_t translation = 0) {
  // Window exponent 16 is fixed here, so decoders of these frames must be created with 16 too.
  LzxStreamEncoder encoder(16, translation);
  size_t pos = 0;
  for (const Piece& p : pieces) {
    encoder.AddBlock({data.data() + pos, p.size}, p.type);
    pos += p.size;
  }
  // Pieces that do not add up to the data would test a different layout from the one the case
  // names.
  EXPECT_EQ(pos, data.size());
  encoder.Finish();
  return encoder.TakeFrames();
}

TEST(LzxBlockTest, DecodesEveryBlockLayout) {
  const Bytes text = Text(3 * kFrame + 5000);
  const Bytes noise = Random(3 * kFrame + 5000);
  struct Case {
    const char* name;
    const Bytes* data;
    std::vector<Piece> pieces;
  } cases[] = {
      // An odd uncompressed block, its padding byte, then a verbatim block in one call.
      {"odd uncompressed then verbatim", &text,
       {{1001, lzx::kUncompressed}, {text.size() - 1001, lzx::kVerbatim}}},
      // An odd uncompressed block ending exactly at a data block's end: its
      // padding byte opens the next data block.
      {"odd uncompressed at frame end", &noise,
       {{1001, lzx::kVerbatim}, {kFrame - 1001, lzx::kUncompressed},
        {noise.size() - kFrame, lzx::kVerbatim}}},
      {"even uncompressed at frame end", &noise,
       {{1000, lzx::kVerbatim}, {kFrame - 1000, lzx::kUncompressed},
        {noise.size() - kFrame, lzx::kUncompressed}}},
      // One block over all data blocks: trees carried across calls.
      {"verbatim across frames", &text, {{text.size(), lzx::kVerbatim}}},
      {"aligned across frames", &text, {{text.size(), lzx::kAligned}}},
      {"uncompressed across frames", &text, {{text.size(), lzx::kUncompressed}}},
      {"mixed", &text,
       {{40000, lzx::kAligned}, {7, lzx::kUncompressed}, {30000, lzx::kVerbatim},
        {text.size() - 70007, lzx::kAligned}}},
  };
  // The trace names the failing layout, which the shared helper cannot do.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRoundTrip(EncodePieces(*c.data, c.pieces), *c.data, 16);
  }
}

// A frame of `size` bytes after one full frame of zeros, holding one E8 call
// with target 40000 at its start, in an uncompressed block of a stream that
// announces translation (size 12000000).
TEST(LzxE8Test, TranslatesOnlyFramesLongerThanTenBytes) {
  // The sizes straddle the limit: 10 is the longest frame left alone, and at 11 only the first
  // byte, here the E8, can start a translation.
  for (size_t size : {5u, 10u, 11u, 300u}) {
    SCOPED_TRACE(size);
    Bytes data(kFrame + size, 0x90);
    // The zeros hold no E8, so the one call in the second frame is the only possible change.
    std::fill(data.begin(), data.begin() + kFrame, 0);
    const uint32_t target = 40000;
    data[kFrame] = 0xE8;
    if (size >= 5) std::memcpy(&data[kFrame + 1], &target, 4);
    Frames frames = EncodePieces(data, {{data.size(), lzx::kUncompressed}}, 12000000);
    Decoder decoder(16);
    Bytes out;
    ASSERT_EQ(decoder.Folder(frames, data.size(), &out), DecoderResult::Ok);
    uint32_t operand;
    std::memcpy(&operand, &out[kFrame + 1], 4);
    // The call sits at stream position kFrame, so the absolute target becomes relative by
    // subtracting kFrame.
    EXPECT_EQ(operand, size > 10 ? target - kFrame : target);
  }
}

// Call targets at the edges of the translation rule, with translation size
// S = 12000000 and the call at stream position p: targets in [0, S) become
// target - p, targets in [-p, 0) become target + S, others stay; a call that
// starts in the last 10 bytes of a frame is never translated. Frame 0 is
// zeros so that p is never 0; frames 1 and 2 hold the calls.
TEST(LzxE8Test, TranslationAtTheEdgesOfItsRanges) {
  constexpr int64_t kSize = 12000000;
  struct Call {
    const char* what;
    size_t at;  // stream position of the E8 byte
    int64_t target;
    int64_t expected;
  };
  const int64_t p1 = kFrame + 100, p2 = kFrame + 200, p3 = kFrame + 300, p4 = kFrame + 400,
                p5 = kFrame + 500, p6 = 2 * kFrame - 11, p7 = 3 * kFrame - 10;
  const Call calls[] = {
      {"target 0", size_t(p1), 0, -p1},
      {"target S - 1", size_t(p2), kSize - 1, kSize - 1 - p2},
      {"target S", size_t(p3), kSize, kSize},
      {"target -p", size_t(p4), -p4, kSize - p4},
      {"target -p - 1", size_t(p5), -p5 - 1, -p5 - 1},
      {"11 bytes before the frame's end", size_t(p6), 40000, 40000 - p6},
      {"10 bytes before the frame's end", size_t(p7), 40000, 40000},
  };
  Bytes data(3 * kFrame, 0x90);
  std::fill(data.begin(), data.begin() + kFrame, 0);
  for (const Call& c : calls) {
    data[c.at] = 0xE8;
    const uint32_t v = uint32_t(int32_t(c.target));
    std::memcpy(&data[c.at + 1], &v, 4);
  }
  Frames frames = EncodePieces(data, {{data.size(), lzx::kUncompressed}}, uint32_t(kSize));
  Decoder decoder(16);
  Bytes out;
  ASSERT_EQ(decoder.Folder(frames, data.size(), &out), DecoderResult::Ok);
  for (const Call& c : calls) {
    uint32_t operand;
    std::memcpy(&operand, &out[c.at + 1], 4);
    EXPECT_EQ(int32_t(operand), int32_t(c.expected)) << c.what;
  }
}

TEST(LzxE8Test, NoTranslationWithoutTheHeaderBit) {
  // This data is full of E8 bytes, so translation applied by mistake would show as a mismatch.
  const Bytes data = Executable(50000);
  ExpectRoundTrip(EncodePieces(data, {{data.size(), lzx::kUncompressed}}), data, 16);
}

TEST(LzxE8Test, EncoderPreprocessingRoundTrips) {
  Bytes data = Executable(3 * kFrame + 77);
  Bytes prepared = data;
  for (size_t pos = 0; pos < prepared.size(); pos += kFrame) {
    // The decoder translates one output frame at a time, so the preparation must use the same
    // frame cuts and start positions. The last frame has only 77 bytes.
    size_t n = std::min(kFrame, prepared.size() - pos);
    LzxEncodeE8(prepared.data() + pos, uint32_t(n), uint32_t(pos), 12000000);
  }
  // If the preparation changed nothing, the round trip would prove nothing about translation.
  EXPECT_NE(prepared, data);
  ExpectRoundTrip(EncodePieces(prepared, {{prepared.size(), 0}}, 12000000), data, 16);
}

TEST(LzxErrorTest, MatchPastTheRequestedEndFails) {
  // A run of one letter packs into long matches. If, say, one literal is followed by a 257-byte
  // match, only 99 of the 100 requested bytes are left and the match does not fit.
  const Bytes data(kFrame, 'a');
  Frames frames = EncodePieces(data, {{data.size(), lzx::kVerbatim}});
  Decoder decoder(16);
  Bytes out;
  EXPECT_EQ(decoder.Block(frames[0], 100, &out), DecoderResult::DataError);
}

// Two verbatim blocks by hand, the first of `first_size` bytes: the literal
// 'a', then a match of 4 bytes at R0 (the byte before), so a first block of 3
// bytes would end inside the match. The second block holds literals 'a'.
Bytes TwoBlocksWithAMatchOfFour(uint32_t first_size, uint32_t second_size) {
  Bytes out;
  LzxBitWriter w(&out);
  // Pretree symbols 0 (keep the previous length) and 16 (previous - 16, so
  // 0 becomes 1), one bit each: '0' and '1'.
  auto run = [&w](int count, int one_at) {
    for (int i = 0; i < 20; ++i) w.Write(i == 0 || i == 16 ? 1 : 0, 4);
    for (int i = 0; i < count; ++i) w.Write(i == one_at ? 1 : 0, 1);
  };
  const int match_elements = 8 * lzx::PositionSlotCount(16);
  w.Write(0, 1);  // no E8 translation
  // Block 1: main tree 'a' and symbol 258 (slot 0, length header 2) of one
  // bit each ('a' is '0', the match '1'); no length tree.
  w.Write(lzx::kVerbatim, 3);
  w.Write(first_size, 24);
  run(256, 'a');
  run(match_elements, 2);
  run(lzx::kNumLengthSymbols, -1);
  w.Write(0, 1);  // 'a'
  w.Write(1, 1);  // "aaaa"
  for (uint32_t i = 5; i < first_size; ++i) w.Write(0, 1);
  // Block 2: the same trees (every delta 0), then literals.
  w.Write(lzx::kVerbatim, 3);
  w.Write(second_size, 24);
  run(256, -1);
  run(match_elements, -1);
  run(lzx::kNumLengthSymbols, -1);
  for (uint32_t i = 0; i < second_size; ++i) w.Write(0, 1);
  w.Align();
  return out;
}

TEST(LzxErrorTest, MatchPastTheEndOfItsBlockFails) {
  // The match inside its block: the stream is sound.
  Decoder sound(16);
  Bytes out;
  ASSERT_EQ(sound.Block(TwoBlocksWithAMatchOfFour(6, 4), 10, &out), DecoderResult::Ok);
  EXPECT_EQ(out, Bytes(10, 'a'));
  // The same match running 2 bytes past a block of 3, within the 10 asked.
  Decoder overrun(16);
  out.clear();
  EXPECT_EQ(overrun.Block(TwoBlocksWithAMatchOfFour(3, 7), 10, &out), DecoderResult::DataError);
}

TEST(LzxErrorTest, TruncatedBlockFails) {
  const Bytes data = Text(kFrame);
  Frames frames = EncodePieces(data, {{data.size(), 0}});
  // The translation bit, block type and size take 28 bits, so 0 and 3 bytes end inside the block
  // header. The longer cuts end further into the stream.
  for (size_t keep : {0u, 3u, 40u, 2000u}) {
    Decoder decoder(16);
    Bytes out;
    Bytes cut(frames[0].begin(), frames[0].begin() + keep);
    EXPECT_EQ(decoder.Block(cut, kFrame, &out), DecoderResult::DataError) << keep;
  }
}

// Hand-made headers: translation bit 0, then the given block type and size
// 100, then a pretree whose lengths are given.
Bytes Header(int type, const std::vector<uint8_t>& pretree) {
  Bytes out;
  LzxBitWriter w(&out);
  w.Write(0, 1);
  w.Write(uint32_t(type), 3);
  w.Write(100, 24);
  if (type == lzx::kAligned) {
    // Eight codes of 3 bits fill the code space exactly, so the aligned tree is accepted and the
    // pretree is the part that fails.
    for (int i = 0; i < 8; ++i) w.Write(3, 3);
  }
  for (int i = 0; i < 20; ++i) w.Write(i < int(pretree.size()) ? pretree[i] : 0, 4);
  // Zero bits behind the pretree keep the input from ending right there, so that the header itself
  // causes the error.
  w.Write(0, 32);
  w.Write(0, 32);
  w.Align();
  return out;
}

TEST(LzxErrorTest, BadHeadersFail) {
  // A single 1-bit code covers half of the code space, and three of them cover one and a half;
  // both are refused when the table is built. The empty pretree does build, but the first symbol
  // read through it fails.
  struct Case {
    const char* name;
    Bytes block;
  } cases[] = {
      {"block type 0", Header(0, {})},
      {"block type 4", Header(4, {})},
      {"block type 7", Header(7, {})},
      {"empty pretree", Header(lzx::kVerbatim, {})},
      {"incomplete pretree", Header(lzx::kVerbatim, {1})},
      {"oversubscribed pretree", Header(lzx::kAligned, {1, 1, 1})},
  };
  for (const Case& c : cases) {
    // A failed block leaves the decoder's state partway through, so each case starts with a new
    // one.
    Decoder decoder(16);
    Bytes out;
    EXPECT_EQ(decoder.Block(c.block, 100, &out), DecoderResult::DataError) << c.name;
  }
}

TEST(LzxInterfaceTest, CreateChecksAndHandleMarker) {
  for (int exponent : {14, 22}) {
    Decoder decoder(exponent);
    EXPECT_EQ(decoder.created(), DecoderResult::BadConfiguration) << exponent;
  }
  DecoderConfig config{16, 1 << 16};
  uint32_t max_output = kFrame, min_input = 0;
  EXPECT_EQ(kLzxDecoder.create(&max_output, &config, cabtest::MallocIo(), &min_input, nullptr),
            DecoderResult::Ok);
  EXPECT_EQ(min_input, kFrame + kInputSlack);

  Decoder decoder(16);
  uint32_t marker;
  std::memcpy(&marker, decoder.handle(), 4);
  EXPECT_EQ(std::memcmp(&marker, "LDIC", 4), 0);
  uint32_t bad[64] = {};
  uint8_t byte = 0;
  uint32_t count = 1;
  EXPECT_EQ(kLzxDecoder.decompress(bad, &byte, 1, &byte, &count), DecoderResult::BadHandle);
  EXPECT_EQ(kLzxDecoder.reset(bad), DecoderResult::BadHandle);
  EXPECT_EQ(kLzxDecoder.destroy(bad), DecoderResult::BadHandle);
  Bytes out;
  EXPECT_EQ(decoder.Block({}, kFrame + 1, &out), DecoderResult::BufferOverflow);
}

TEST(LzxInterfaceTest, ResetStartsAFolderAfresh) {
  const Bytes data = Text(2 * kFrame + 100);
  Frames frames = EncodeFolder(data, 17);
  Decoder decoder(17);
  Bytes first, second;
  ASSERT_EQ(decoder.Folder(frames, data.size(), &first), DecoderResult::Ok);
  // Without the reset, the second pass would not expect the translation bit at the start and would
  // apply the tree deltas to the lengths left by the first.
  ASSERT_EQ(kLzxDecoder.reset(decoder.handle()), DecoderResult::Ok);
  ASSERT_EQ(decoder.Folder(frames, data.size(), &second), DecoderResult::Ok);
  EXPECT_TRUE(first == data);
  EXPECT_TRUE(second == data);
}

}  // namespace
