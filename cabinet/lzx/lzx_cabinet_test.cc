// LZX folders made by cabx's encoder, extracted by the engine.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/encode/lzx_encoder.h"
#include "cabinet/encode/mszip_encoder.h"
#include "cabinet/encode/segment_pipeline.h"
#include "cabinet/testing/cab_builder.h"
#include "cabinet/testing/codec_test_support.h"

namespace {

using cabtest::Bytes;
using cabtest::EncodedFolder;
using cabtest::EncodeFolder;
using cabtest::ExtractTwoFiles;
using cabtest::SmallOpcodeExecutable;

// Document-like text: sentences of a 500-word vocabulary, many of them
// repeated throughout, as phrases recur in real documents.
Bytes Text(size_t size) {
  // The fixed seed makes each call draw the same vocabulary and sentences, so a shorter Text is a
  // prefix of a longer one.
  std::mt19937 rng(3);
  std::vector<std::string> words;
  for (int i = 0; i < 500; ++i) {
    std::string w;
    for (int k = 0, n = 2 + int(rng() % 7); k < n; ++k) w.push_back(char('a' + rng() % 26));
    words.push_back(w);
  }
  std::vector<std::string> sentences;
  for (int i = 0; i < 600; ++i) {
    std::string s;
    for (int k = 0, n = 6 + int(rng() % 10); k < n; ++k) {
      // Taking the smaller of two draws favours low indices, so some words recur far more than
      // others. The sentence pick below is skewed the same way.
      s += words[std::min(rng() % 500, rng() % 500)] + (k + 1 == n ? ".\n" : " ");
    }
    sentences.push_back(s);
  }
  Bytes out;
  while (out.size() < size) {
    const std::string& s = sentences[std::min(rng() % 600, rng() % 600)];
    out.insert(out.end(), s.begin(), s.end());
  }
  out.resize(size);
  return out;
}

TEST(LzxCabinetTest, ExtractsEveryWindowOnEveryKindOfData) {
  const Bytes samples[] = {Text(90000), cabtest::TestData(50000, 5), SmallOpcodeExecutable(70000)};
  for (int exponent = 15; exponent <= 21; ++exponent) {
    for (const Bytes& data : samples) {
      auto encoder = MakeLzxEncoder(exponent);
      // The shift binds tighter than the or: exponent 15 gives 0x0F00 | 3 = 0x0F03, and 21 gives
      // 0x1503.
      EXPECT_EQ(encoder->TypeCompress(), 3 | exponent << 8);
      CabError error;
      Bytes out = ExtractTwoFiles(EncodeFolder(encoder.get(), data).folder, data, &error);
      ASSERT_EQ(error, CabError::None) << exponent;
      EXPECT_TRUE(out == data) << exponent;
    }
  }
}

// Text, then random bytes, then the same text again: the random part is
// stored, and the second text's matches reach back across it.
Bytes TextNoiseText() {
  // The layout is 120000 + 150000 + 120000 bytes, so each byte of the second text lies 270000
  // after its twin. A window of 2^19 = 524288 spans that distance; one of 2^15 = 32768 does not.
  const Bytes text = Text(120000);
  Bytes data = text;
  const Bytes noise = cabtest::RandomBytes(150000, 9);
  data.insert(data.end(), noise.begin(), noise.end());
  data.insert(data.end(), text.begin(), text.end());
  return data;
}

TEST(LzxCabinetTest, StoresIncompressibleBlocksAmidText) {
  const Bytes data = TextNoiseText();
  for (int exponent : {15, 19}) {
    auto encoder = MakeLzxEncoder(exponent);
    const EncodedFolder e = EncodeFolder(encoder.get(), data);
    CabError error;
    Bytes out = ExtractTwoFiles(e.folder, data, &error);
    ASSERT_EQ(error, CabError::None) << exponent;
    EXPECT_TRUE(out == data) << exponent;
    // The noise costs its size and a few bytes a block; with a window
    // reaching back over it, the second text costs little.
    auto alone = MakeLzxEncoder(exponent);
    const size_t text_size = EncodeFolder(alone.get(), Text(120000)).size;
    // With window 19 the two texts together may cost 5/4 of one text, since the second is mostly
    // matches into the first. With window 15 the second is coded afresh, so the bound is 10/4. For
    // a text_size of 40000 that allows 50000 or 100000 bytes beyond the noise and its 500 bytes of
    // overhead.
    EXPECT_LT(e.size, 150000 + 500 + text_size * (exponent == 19 ? 5 : 10) / 4)
        << exponent;
  }
}

// The folder as SegmentPipeline codes it on `threads` threads.
cabtest::FolderLayout EncodeInSegments(int exponent, const Bytes& data, int threads) {
  auto encoder = MakeLzxEncoder(exponent);
  cabtest::FolderLayout folder;
  folder.type = encoder->TypeCompress();
  SegmentPipeline pipeline(*encoder, threads, data.size(),
                           [&folder](std::span<const uint8_t> packed, size_t n) {
                             // The span only views the packed bytes, so they are copied into the
                             // folder, paired with the count n passed alongside them.
                             folder.blocks.push_back({Bytes(packed.begin(), packed.end()), uint16_t(n)});
                             return true;
                           });
  // Fed in uneven pieces, as files arrive.
  for (size_t pos = 0; pos < data.size();) {
    // The last piece is whatever remains: 390000 bytes go in as five pieces of 70001 and one of
    // 39995.
    const size_t n = std::min<size_t>(data.size() - pos, 70001);
    EXPECT_TRUE(pipeline.Add({data.data() + pos, n}));
    pos += n;
  }
  EXPECT_TRUE(pipeline.Finish());
  return folder;
}

TEST(LzxCabinetTest, SegmentsOnAnyNumberOfThreadsGiveTheSameFolder) {
  // Both calls start from the same seed, so the 400000 bytes appended below begin by repeating
  // these 300000.
  Bytes long_text = Text(300000);
  const Bytes more = Text(400000);
  long_text.insert(long_text.end(), more.begin(), more.end());
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"text, three segments and a short one", long_text},
      {"text, noise, text", TextNoiseText()},
      {"executable, two full segments", SmallOpcodeExecutable(8 * 65536)},
      {"one short segment", Text(5000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cabtest::FolderLayout one = EncodeInSegments(16, c.data, 1);
    const cabtest::FolderLayout three = EncodeInSegments(16, c.data, 3);
    // Rounds up so that a part-filled last block counts: with blocks of 32768, 390000 bytes need
    // 12. The next assertion must stop the test on a mismatch, because the loop indexes both
    // folders by the same i.
    ASSERT_EQ(one.blocks.size(), (c.data.size() + kFolderBlockSize - 1) / kFolderBlockSize);
    ASSERT_EQ(three.blocks.size(), one.blocks.size());
    for (size_t i = 0; i < one.blocks.size(); ++i) {
      EXPECT_TRUE(one.blocks[i].data == three.blocks[i].data) << i;
    }
    CabError error;
    // Extracting one of the two folders is enough, as their packed blocks have just been compared
    // byte for byte.
    Bytes out = ExtractTwoFiles(three, c.data, &error);
    ASSERT_EQ(error, CabError::None);
    EXPECT_TRUE(out == c.data);
  }
}

TEST(LzxCabinetTest, TextIsSmallerThanMszip) {
  const Bytes text = Text(300000);
  // A 2^21 window holds the whole 300000-byte text, while MSZIP matches reach back at most 32 KB;
  // sentences that recur further apart than that favour LZX.
  auto lzx = MakeLzxEncoder(21);
  auto mszip = MakeMszipEncoder(0);
  const size_t lzx_size = EncodeFolder(lzx.get(), text).size;
  const size_t mszip_size = EncodeFolder(mszip.get(), text).size;
  EXPECT_LT(lzx_size, mszip_size * 80 / 100) << lzx_size << " vs " << mszip_size;
}

TEST(LzxCabinetTest, DamagedBlockFailsTheFolder) {
  const Bytes data = Text(70000);
  auto encoder = MakeLzxEncoder(16);
  EncodedFolder e = EncodeFolder(encoder.get(), data);
  // Halves the packed bytes of the second block but leaves its uncompressed count alone, so the
  // decoder is still asked for the full output. The expected error is the decoder's, not the
  // CorruptCabinet that block reading gives for a bad checksum.
  e.folder.blocks[1].data.resize(e.folder.blocks[1].data.size() / 2);
  CabError error;
  ExtractTwoFiles(e.folder, data, &error);
  EXPECT_EQ(error, CabError::DecompressFailed);
}

}  // namespace
