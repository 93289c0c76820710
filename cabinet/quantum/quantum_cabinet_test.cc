// Quantum folders made by cabx's encoder, extracted by the engine.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/encode/quantum_encoder.h"
#include "cabinet/testing/cab_builder.h"
#include "cabinet/testing/codec_test_support.h"

namespace {

using cabtest::Bytes;
using cabtest::EncodedFolder;
using cabtest::EncodeFolder;
using cabtest::ExtractTwoFiles;
using cabtest::SmallOpcodeExecutable;

// The fixed seed yields the same words on every run, each 2 to 8 letters long before its space or
// full stop and newline.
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
    // Taking the smaller of two draws favours low indices, so some words recur far more often than
    // others.
    const std::string& w = words[std::min(rng() % 500, rng() % 500)];
    out.insert(out.end(), w.begin(), w.end());
  }
  // The last word may run past the requested size, so it is cut.
  out.resize(size);
  return out;
}

TEST(QuantumCabinetTest, ExtractsEveryWindowOnEveryKindOfData) {
  const Bytes samples[] = {Text(50000), cabtest::TestData(40000, 5), SmallOpcodeExecutable(40000)};
  // Exponents 10 to 14 give windows below a full 32768-byte block, where the decoder writes output
  // as it goes; from 15 up it copies each finished block out of the window.
  for (int exponent = 10; exponent <= 21; ++exponent) {
    for (const Bytes& data : samples) {
      auto encoder = MakeQuantumEncoder(exponent);
      // The shift binds before the OR: exponent 10 gives 2560 + 2 = 2562.
      EXPECT_EQ(encoder->TypeCompress(), 2 | exponent << 8);
      CabError error;
      Bytes out = ExtractTwoFiles(EncodeFolder(encoder.get(), data).folder, data, &error);
      ASSERT_EQ(error, CabError::None) << exponent;
      EXPECT_TRUE(out == data) << exponent;
    }
  }
}

// Random bytes amid text are coded as literals without a search; the second
// text's matches reach back across them.
TEST(QuantumCabinetTest, IncompressibleBlocksAmidTextRoundTrip) {
  const Bytes text = Text(60000);
  Bytes data = text;
  const Bytes noise = cabtest::RandomBytes(100000, 8);
  data.insert(data.end(), noise.begin(), noise.end());
  data.insert(data.end(), text.begin(), text.end());
  // The second text starts 100000 bytes after the first ends, beyond windows of 1024 and 65536
  // bytes, so only exponent 21 lets matches span the noise.
  for (int exponent : {10, 16, 21}) {
    auto encoder = MakeQuantumEncoder(exponent);
    CabError error;
    EncodedFolder e = EncodeFolder(encoder.get(), data);
    Bytes out = ExtractTwoFiles(e.folder, data, &error);
    ASSERT_EQ(error, CabError::None) << exponent;
    EXPECT_TRUE(out == data) << exponent;
  }
}

TEST(QuantumCabinetTest, DamagedBlockFailsTheFolder) {
  const Bytes data = Text(70000);
  auto encoder = MakeQuantumEncoder(16);
  EncodedFolder e = EncodeFolder(encoder.get(), data);
  // 70000 bytes need more than one block, so index 1 exists. Past the shortened data the decoder
  // reads zero bits, notices it has taken too many and returns DataError.
  e.folder.blocks[1].data.resize(e.folder.blocks[1].data.size() / 2);
  CabError error;
  ExtractTwoFiles(e.folder, data, &error);
  EXPECT_EQ(error, CabError::DecompressFailed);
}

}  // namespace
