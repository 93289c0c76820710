// Compression of a folder's data into CFDATA blocks, for `cabx create`.
//
// A folder is one stream of uncompressed bytes cut into blocks of at most
// kFolderBlockSize bytes. An encoder serves one folder: it receives the
// blocks in order and returns each block's compressed bytes, and it names the
// compression type word of the folder's CFFOLDER record. Encoders may keep
// history from block to block. Not thread-safe; one encoder per folder.
//
// Some methods can also code a folder in segments of many blocks whose
// expensive part (the search for matches) runs on any thread, given the
// bytes before the segment: BeginSegments, then PlanSegment for each
// segment (const, thread-safe), then EncodeSegment in folder order on the
// encoder's thread. A folder is coded one way or the other, not both; the
// segments depend only on the data, so the bytes are the same whatever the
// number of threads (SegmentPipeline runs this).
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

  // The work PlanSegment did for one segment, for EncodeSegment.
  class SegmentPlan {
   public:
    virtual ~SegmentPlan() = default;
  };

  // Prepares segment coding from the folder's first block; returns the size
  // of a segment (a multiple of kFolderBlockSize; the folder's last may be
  // shorter), or 0 when the method codes block by block only.
  virtual size_t BeginSegments(std::span<const uint8_t> first_block);
  // Plans `data`, the segment at byte `position` of the folder; `history`
  // holds the folder's bytes just before it (all of them, up to one segment
  // size). Thread-safe; null on failure.
  virtual std::unique_ptr<SegmentPlan> PlanSegment(std::span<const uint8_t> history,
                                                   std::span<const uint8_t> data,
                                                   uint64_t position) const;
  // Appends the compressed data blocks of the folder's next segment, `data`
  // as planned by `plan`, to *blocks; `last` marks the folder's final
  // segment. False when compression failed.
  virtual bool EncodeSegment(const SegmentPlan& plan, std::span<const uint8_t> data, bool last,
                             std::vector<std::vector<uint8_t>>* blocks);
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
