// LZX folders made by cabx's encoder, extracted by the engine.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/encode/lzx_encoder.h"
#include "cabinet/encode/mszip_encoder.h"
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
      EXPECT_EQ(encoder->TypeCompress(), 3 | exponent << 8);
      CabError error;
      Bytes out = ExtractTwoFiles(EncodeFolder(encoder.get(), data).folder, data, &error);
      ASSERT_EQ(error, CabError::None) << exponent;
      EXPECT_TRUE(out == data) << exponent;
    }
  }
}

TEST(LzxCabinetTest, TextIsSmallerThanMszip) {
  const Bytes text = Text(300000);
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
  e.folder.blocks[1].data.resize(e.folder.blocks[1].data.size() / 2);
  CabError error;
  ExtractTwoFiles(e.folder, data, &error);
  EXPECT_EQ(error, CabError::DecompressFailed);
}

}  // namespace
