// Support for the LZX and Quantum decoder and cabinet tests: a decoder
// handle driven block by block as the engine drives it, folders encoded with
// the encoders of cabinet/encode, extraction of such a folder through CabCopy
// over memory files, and deterministic sample data. GoogleTest checks are
// made where noted. Thread-safe: no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/decoder.h"
#include "cabinet/encode/folder_encoder.h"
#include "cabinet/testing/cab_builder.h"

namespace cabtest {

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<Bytes>;  // one folder's data blocks

constexpr size_t kFrame = 32768;  // the uncompressed size of a full data block

// What BlockDecoder::Block checks of the count a decoder reports.
enum class CountCheck {
  kWantedWhenOkNoneOnError,  // the count asked for on Ok, 0 on DataError
  kAlwaysWanted,             // the count asked for, whatever the result
};

// One decoder handle, fed one data block at a time as the engine does: the
// input sits in a buffer of the size the decoder asked for, the output buffer
// keeps its contents between calls. The handle is destroyed with the object.
class BlockDecoder {
 public:
  // Creates the handle for window `exponent`, offering `max_output` as the
  // largest block; created() tells how that went.
  BlockDecoder(const DecoderOps& ops, int exponent, uint32_t max_output, CountCheck check);
  ~BlockDecoder();
  BlockDecoder(const BlockDecoder&) = delete;
  BlockDecoder& operator=(const BlockDecoder&) = delete;

  DecoderResult created() const { return result_; }
  void* handle() const { return handle_; }

  // Decodes one block of `wanted` bytes; appends the output to *out on Ok.
  // Checks that the block fits the input buffer and the count (see CountCheck).
  DecoderResult Block(const Bytes& block, uint32_t wanted, Bytes* out);

  // Decodes a folder of frames holding `size` bytes in all; stops at the
  // first block that is not Ok and returns its result.
  DecoderResult Folder(const Frames& frames, size_t size, Bytes* out);

 private:
  const DecoderOps& ops_;
  CountCheck check_;
  DecoderResult result_;
  void* handle_ = nullptr;
  Bytes input_;
  Bytes output_;
};

// `data` in blocks of kFolderBlockSize bytes, each encoded by `encoder`
// (checked to succeed), the last one marked last.
Frames EncodeFrames(FolderEncoder* encoder, std::span<const uint8_t> data);

// A folder of `encoder`'s type holding `data` encoded, and its compressed size.
struct EncodedFolder {
  FolderLayout folder;
  size_t size = 0;
};
EncodedFolder EncodeFolder(FolderEncoder* encoder, const Bytes& data);

// Extracts a cabinet of `folder` holding two files, the first third of
// `data` and the rest, into the memory files; returns their bytes joined and
// the run's error code in *error_code (None when CabCopy succeeded).
Bytes ExtractTwoFiles(FolderLayout folder, const Bytes& data, CabError* error_code);

// Uniformly random bytes.
Bytes RandomBytes(size_t size, uint32_t seed);

// `size` bytes of words drawn uniformly from `words`.
Bytes WordText(std::span<const char* const> words, uint32_t seed, size_t size);

// Code-like bytes after an "MZ" header: small opcodes with an E8 call to a
// target below 50000 now and then.
Bytes SmallOpcodeExecutable(size_t size);

}  // namespace cabtest
