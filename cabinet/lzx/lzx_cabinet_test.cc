// LZX folders made by cabx's encoder, extracted by the engine.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/testing/cab_builder.h"
#include "cabinet/testing/memory_files.h"
#include "tools/cabx/codecs/lzx_encoder.h"
#include "tools/cabx/codecs/mszip_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Encoded {
  cabtest::FolderLayout folder;
  size_t size = 0;
};

Encoded Encode(FolderEncoder* encoder, const Bytes& data) {
  Encoded e;
  e.folder.type = encoder->TypeCompress();
  for (size_t pos = 0; pos < data.size(); pos += kFolderBlockSize) {
    const size_t n = std::min(kFolderBlockSize, data.size() - pos);
    cabtest::BlockLayout block;
    EXPECT_TRUE(encoder->EncodeBlock({data.data() + pos, n}, pos + n == data.size(), &block.data));
    block.uncompressed = uint16_t(n);
    e.size += block.data.size();
    e.folder.blocks.push_back(std::move(block));
  }
  return e;
}

// Two files in one folder: the first and the rest of `data`.
Bytes Extract(cabtest::FolderLayout folder, const Bytes& data, CabError* error_code) {
  cabtest::CabLayout layout;
  const uint32_t first = uint32_t(data.size() / 3);
  layout.folders.push_back(std::move(folder));
  layout.files.push_back({"one", first, 0, 0});
  layout.files.push_back({"two", uint32_t(data.size()) - first, first, 0});
  cabtest::Reset();
  cabtest::AddFile("x.cab", cabtest::BuildCabinet(layout));
  CabErrorRecord error{};
  CabContext* context = cabtest::CreateMemoryContext(&error);
  const bool ok = CabCopy(context, "x.cab", "", 0, cabtest::RecordingNotify, nullptr, nullptr);
  CabDestroy(context);
  *error_code = ok ? CabError::None : CabError(error.errorCode);
  Bytes out = cabtest::FileBytes("out/one");
  const Bytes& two = cabtest::FileBytes("out/two");
  out.insert(out.end(), two.begin(), two.end());
  return out;
}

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

Bytes Executable(size_t size) {
  std::mt19937 rng(4);
  Bytes out = {'M', 'Z'};
  while (out.size() < size) {
    out.push_back(uint8_t(rng() % 16));
    if (rng() % 4 == 0) {
      const uint32_t target = uint32_t(rng() % 50000) - uint32_t(out.size());
      out.push_back(0xE8);
      for (int b = 0; b < 4; ++b) out.push_back(uint8_t(target >> (8 * b)));
    }
  }
  out.resize(size);
  return out;
}

TEST(LzxCabinetTest, ExtractsEveryWindowOnEveryKindOfData) {
  const Bytes samples[] = {Text(90000), cabtest::TestData(50000, 5), Executable(70000)};
  for (int exponent = 15; exponent <= 21; ++exponent) {
    for (const Bytes& data : samples) {
      auto encoder = MakeLzxEncoder(exponent);
      EXPECT_EQ(encoder->TypeCompress(), 3 | exponent << 8);
      CabError error;
      Bytes out = Extract(Encode(encoder.get(), data).folder, data, &error);
      ASSERT_EQ(error, CabError::None) << exponent;
      EXPECT_TRUE(out == data) << exponent;
    }
  }
}

TEST(LzxCabinetTest, TextIsSmallerThanMszip) {
  const Bytes text = Text(300000);
  auto lzx = MakeLzxEncoder(21);
  auto mszip = MakeMszipEncoder(0);
  const size_t lzx_size = Encode(lzx.get(), text).size;
  const size_t mszip_size = Encode(mszip.get(), text).size;
  EXPECT_LT(lzx_size, mszip_size * 80 / 100) << lzx_size << " vs " << mszip_size;
}

TEST(LzxCabinetTest, DamagedBlockFailsTheFolder) {
  const Bytes data = Text(70000);
  auto encoder = MakeLzxEncoder(16);
  Encoded e = Encode(encoder.get(), data);
  e.folder.blocks[1].data.resize(e.folder.blocks[1].data.size() / 2);
  CabError error;
  Extract(e.folder, data, &error);
  EXPECT_EQ(error, CabError::DecompressFailed);
}

}  // namespace
