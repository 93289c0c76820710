// Compression of a folder's data into CFDATA blocks, for `cabx create`.
//
// A folder is one stream of uncompressed bytes cut into blocks of at most
// kFolderBlockSize bytes. An encoder serves one folder: it receives the
// blocks in order and returns each block's compressed bytes, and it names the
// compression type word of the folder's CFFOLDER record. Encoders may keep
// history from block to block. Not thread-safe; one encoder per folder.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The largest uncompressed block; every block but a folder's last is full.
constexpr size_t kFolderBlockSize = 32768;

class FolderEncoder {
 public:
  virtual ~FolderEncoder() = default;

  // The CFFOLDER compression type word (method and window bits).
  virtual uint16_t TypeCompress() const = 0;

  // Replaces *out with the compressed form of `block`, the folder's next
  // block (1 to kFolderBlockSize bytes); `last` marks the folder's final
  // block. False when compression failed (*out then holds nothing useful).
  virtual bool EncodeBlock(std::span<const uint8_t> block, bool last,
                           std::vector<uint8_t>* out) = 0;
};

// One method of `cabx create -m NAME[:LEVEL]`.
struct EncoderMethod {
  const char* name;  // as written after -m
  bool has_level;    // true when the method takes ":LEVEL"
  int min_level;
  int max_level;
  std::unique_ptr<FolderEncoder> (*make)(int level);  // level is 0 without one
};

// The methods cabx knows, in the order its usage text lists them.
std::span<const EncoderMethod> EncoderMethods();

// Parses a -m argument ("none", "mszip", "lzx:21") into a new encoder. On an
// unknown method or a missing or out-of-range level, returns null and puts a
// one-line reason into *error.
std::unique_ptr<FolderEncoder> MakeFolderEncoder(std::string_view method, std::string* error);
