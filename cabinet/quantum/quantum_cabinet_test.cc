// Quantum folders made by cabx's encoder, extracted by the engine.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/testing/cab_builder.h"
#include "cabinet/testing/memory_files.h"
#include "tools/cabx/codecs/quantum_encoder.h"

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

Bytes Text(size_t size) {
  std::mt19937 rng(3);
  std::vector<std::string> words;
  for (int i = 0; i < 500; ++i) {
    std::string w;
    for (int k = 0, n = 2 + int(rng() % 7); k < n; ++k) w.push_back(char('a' + rng() % 26));
    words.push_back(w + (rng() % 9 == 0 ? ".\n" : " "));
  }
  Bytes out;
  while (out.size() < size) {
    const std::string& w = words[std::min(rng() % 500, rng() % 500)];
    out.insert(out.end(), w.begin(), w.end());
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

TEST(QuantumCabinetTest, ExtractsEveryWindowOnEveryKindOfData) {
  const Bytes samples[] = {Text(50000), cabtest::TestData(40000, 5), Executable(40000)};
  for (int exponent = 10; exponent <= 21; ++exponent) {
    for (const Bytes& data : samples) {
      auto encoder = MakeQuantumEncoder(exponent);
      EXPECT_EQ(encoder->TypeCompress(), 2 | exponent << 8);
      CabError error;
      Bytes out = Extract(Encode(encoder.get(), data).folder, data, &error);
      ASSERT_EQ(error, CabError::None) << exponent;
      EXPECT_TRUE(out == data) << exponent;
    }
  }
}

TEST(QuantumCabinetTest, DamagedBlockFailsTheFolder) {
  const Bytes data = Text(70000);
  auto encoder = MakeQuantumEncoder(16);
  Encoded e = Encode(encoder.get(), data);
  e.folder.blocks[1].data.resize(e.folder.blocks[1].data.size() / 2);
  CabError error;
  Extract(e.folder, data, &error);
  EXPECT_EQ(error, CabError::DecompressFailed);
}

}  // namespace
