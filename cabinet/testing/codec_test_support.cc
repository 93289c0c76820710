/*
 * Drives decoders directly and through whole cabinets, and makes the sample data for both.
 * EncodeFrames cuts data into blocks; its frames go either to BlockDecoder::Folder or, wrapped by
 * EncodeFolder, to ExtractTwoFiles, which builds a cabinet and runs it over MemoryFiles. The
 * sample generators seed their own engine, so a given seed and size repeat the same bytes.
 */
#include "cabinet/testing/codec_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "cabinet/testing/memory_files.h"

namespace cabtest {

BlockDecoder::BlockDecoder(const DecoderOps& ops, int exponent, uint32_t max_output, CountCheck check)
    : ops_(ops), check_(check) {
  DecoderConfig config{uint32_t(exponent), uint32_t(1) << exponent};
  uint32_t min_input = 0;
  // min_input comes back from create and sizes input_, so the buffers can be set up only after
  // this call.
  result_ = ops_.create(&max_output, &config, MallocIo(), &min_input, &handle_);
  input_.resize(min_input);
  output_.resize(kFrame);
}

BlockDecoder::~BlockDecoder() {
  if (handle_ != nullptr) ops_.destroy(handle_);
}

DecoderResult BlockDecoder::Block(const Bytes& block, uint32_t wanted, Bytes* out) {
  EXPECT_LE(block.size(), input_.size());
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!block.empty()) std::memcpy(input_.data(), block.data(), block.size());
  // Goes in as the size wanted and comes back as the size the decoder reports.
  uint32_t count = wanted;
  DecoderResult r =
      ops_.decompress(handle_, input_.data(), uint32_t(block.size()), output_.data(), &count);
  if (check_ == CountCheck::kAlwaysWanted) {
    EXPECT_EQ(count, wanted);
  } else if (r == DecoderResult::Ok) {
    EXPECT_EQ(count, wanted);
  } else if (r == DecoderResult::DataError) {
    EXPECT_EQ(count, 0u);
  }
  if (r == DecoderResult::Ok) out->insert(out->end(), output_.begin(), output_.begin() + count);
  return r;
}

DecoderResult BlockDecoder::Folder(const Frames& frames, size_t size, Bytes* out) {
  for (size_t i = 0; i < frames.size(); ++i) {
    // Full frames ask for kFrame bytes and the last for the rest: a size of 70000 gives 32768,
    // 32768 and 4464. The subtraction is unsigned, so size must reach beyond the start of the last
    // frame.
    DecoderResult r = Block(frames[i], uint32_t(std::min(kFrame, size - i * kFrame)), out);
    if (r != DecoderResult::Ok) return r;
  }
  return DecoderResult::Ok;
}

Frames EncodeFrames(FolderEncoder* encoder, std::span<const uint8_t> data) {
  Frames frames;
  for (size_t pos = 0; pos < data.size(); pos += kFolderBlockSize) {
    const size_t n = std::min(kFolderBlockSize, data.size() - pos);
    Bytes block;
    EXPECT_TRUE(encoder->EncodeBlock({data.data() + pos, n}, pos + n == data.size(), &block));
    frames.push_back(std::move(block));
  }
  return frames;
}

EncodedFolder EncodeFolder(FolderEncoder* encoder, const Bytes& data) {
  EncodedFolder e;
  e.folder.type = encoder->TypeCompress();
  size_t pos = 0;
  for (Bytes& frame : EncodeFrames(encoder, data)) {
    BlockLayout block;
    // Repeats the split made by EncodeFrames, so both must use the same block size for each count
    // to match its frame.
    block.uncompressed = uint16_t(std::min(kFolderBlockSize, data.size() - pos));
    pos += block.uncompressed;
    // Counted before the move below empties the frame.
    e.size += frame.size();
    block.data = std::move(frame);
    e.folder.blocks.push_back(std::move(block));
  }
  return e;
}

Bytes ExtractTwoFiles(FolderLayout folder, const Bytes& data, CabError* error_code) {
  CabLayout layout;
  // For 100000 bytes "one" gets 33333 and "two" the other 66667, starting at folder offset 33333.
  // After a failed run the result holds whatever was written until then.
  const uint32_t first = uint32_t(data.size() / 3);
  layout.folders.push_back(std::move(folder));
  layout.files.push_back({"one", first, 0, 0});
  layout.files.push_back({"two", uint32_t(data.size()) - first, first, 0});
  MemoryFiles files;
  files.AddFile("x.cab", BuildCabinet(layout));
  CabErrorRecord error{};
  *error_code = files.CopyCabinet("x.cab", &error) ? CabError::None : CabError(error.errorCode);
  Bytes out = files.FileBytes("out/one");
  const Bytes& two = files.FileBytes("out/two");
  out.insert(out.end(), two.begin(), two.end());
  return out;
}

Bytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = uint8_t(rng());
  return out;
}

// Needs at least one non-empty word to reach the size; the last word may be cut short.
Bytes WordText(std::span<const char* const> words, uint32_t seed, size_t size) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const char* w = words[rng() % words.size()];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(size);
  return out;
}

Bytes SmallOpcodeExecutable(size_t size) {
  std::mt19937 rng(4);
  Bytes out = {'M', 'Z'};
  while (out.size() < size) {
    out.push_back(uint8_t(rng() % 16));
    if (rng() % 4 == 0) {
      // The operand is relative to the position of the E8 byte itself and wraps modulo 2^32:
      // target 100 at position 1000 gives 0xFFFFFC7C, stored low byte first.
      const uint32_t target = uint32_t(rng() % 50000) - uint32_t(out.size());
      out.push_back(0xE8);
      for (int b = 0; b < 4; ++b) out.push_back(uint8_t(target >> (8 * b)));
    }
  }
  out.resize(size);
  return out;
}

}  // namespace cabtest
