// The LZX stream encoder of cabx: turns a folder's stream into LZX blocks
// and cuts the bit stream into data blocks of 32768 uncompressed bytes.
//
// Each AddBlock call makes one LZX block (verbatim, aligned-offset or
// uncompressed, the cheapest unless one is asked for) of the bytes given;
// a block may span several data blocks and share them with other blocks.
// The symbols come from an LzxTokenizer, its own or, through WriteBlock,
// one the caller ran elsewhere (on another thread) over the same stream.
// At every data block's end the bit stream is padded to a 16-bit word, so
// that each data block decodes on its own state. E8 preprocessing is the
// caller's (LzxEncodeE8), frame by frame. Not thread-safe; one encoder per
// folder.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cabinet/encode/lzx_bit_writer.h"
#include "cabinet/encode/lzx_tokenizer.h"
#include "cabinet/lzx/lzx_format.h"

// The code lengths of the main and length trees that the next block's trees
// are coded against.
struct LzxTrees {
  uint8_t main[lzx::kNumMainSymbolsMax] = {};
  uint8_t length[lzx::kNumLengthSymbols] = {};
};

class LzxStreamEncoder {
 public:
  // window_exponent 15..21. translation_size non-zero announces E8
  // translation with that size in the stream's first block.
  LzxStreamEncoder(int window_exponent, uint32_t translation_size);

  // Adds one LZX block of 1 to 2^24 - 1 bytes: of `type` (lzx::kVerbatim,
  // lzx::kAligned, lzx::kUncompressed) or, with 0, the cheapest; data
  // that looks incompressible is then stored without a search.
  void AddBlock(std::span<const uint8_t> data, int type = 0);
  // Adds the stream's next block, `data`, as `plan` (made for exactly these
  // bytes at this point of the stream) says, of the cheapest type, or
  // without may_store of the cheapest compressed type unless the plan says
  // stored. Streams use either AddBlock or WriteBlock, not both.
  void WriteBlock(const LzxBlockPlan& plan, std::span<const uint8_t> data, bool may_store = true);
  // Makes this encoder write the middle of a stream, from a data block
  // boundary after a block coded with `trees`: no stream header, and trees
  // coded against those. Only before the first block.
  void ContinueAfter(const LzxTrees& trees);
  // The trees the next compressed block is coded against.
  LzxTrees trees() const;
  // Completes the last, possibly short, data block.
  void Finish();
  // The data blocks completed so far, in order; the encoder forgets them.
  std::vector<std::vector<uint8_t>> TakeFrames();

 private:
  struct TreeItem {
    uint8_t symbol;
    uint8_t extra_bits;
    uint8_t extra;
    int8_t second;  // a second pretree symbol (for symbol 19), -1 for none
  };

  void Write(const LzxBlockPlan& plan, std::span<const uint8_t> data, int type, bool may_store);
  static std::vector<TreeItem> TreeItems(const uint8_t* lengths, const uint8_t* previous,
                                         int first, int last);
  static uint64_t TreeCost(const std::vector<TreeItem>& items, uint8_t* pretree_lengths);
  void WriteTree(const std::vector<TreeItem>& items, const uint8_t* pretree_lengths);
  void WriteBlockHeader(int type, uint32_t size);
  void WriteUncompressed(std::span<const uint8_t> data, const uint32_t* repeated);
  void Advance(uint32_t bytes);
  void CutFrame();

  int window_exponent_;
  int slots_;
  uint32_t translation_size_;
  bool first_block_ = true;
  std::optional<LzxTokenizer> tokenizer_;  // for AddBlock, made on first use
  uint32_t frame_done_ = 0;  // bytes of the stream in completed or current frames written
  uint8_t main_lengths_[lzx::kNumMainSymbolsMax] = {};
  uint8_t length_lengths_[lzx::kNumLengthSymbols] = {};
  std::vector<std::vector<uint8_t>> frames_;
  std::unique_ptr<std::vector<uint8_t>> current_;
  LzxBitWriter writer_;
};

// Prepares one frame for an encoder whose stream announces E8 translation of
// `translation_size`: makes the relative operands of E8 bytes absolute, the
// inverse of the decoder's translation. frame_start is the frame's offset in
// the folder; frames from the 32768th on are left alone.
void LzxEncodeE8(uint8_t* frame, uint32_t count, uint32_t frame_start, uint32_t translation_size);
