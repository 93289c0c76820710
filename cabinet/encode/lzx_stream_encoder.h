// The LZX stream encoder of cabx: turns a folder's stream into LZX blocks
// and cuts the bit stream into data blocks of 32768 uncompressed bytes.
//
// Each AddBlock call makes one LZX block (verbatim, aligned-offset or
// uncompressed, the cheapest unless one is asked for) of the bytes given;
// a block may span several data blocks and share them with other blocks.
// Matches are found with hash chains and lazy evaluation and never cross a
// data block's end. At every data block's end the bit stream is padded to a
// 16-bit word, so that each data block decodes on its own state. E8
// preprocessing is the caller's (LzxEncodeE8), frame by frame. Not
// thread-safe; one encoder per folder.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cabinet/encode/lzx_bit_writer.h"
#include "cabinet/encode/lzx_match_finder.h"
#include "cabinet/lzx/lzx_format.h"

class LzxStreamEncoder {
 public:
  // window_exponent 15..21. translation_size non-zero announces E8
  // translation with that size in the stream's first block.
  LzxStreamEncoder(int window_exponent, uint32_t translation_size);

  // Adds one LZX block of 1 to 2^24 - 1 bytes: of `type` (lzx::kVerbatim,
  // lzx::kAligned, lzx::kUncompressed) or, with 0, the cheapest.
  void AddBlock(std::span<const uint8_t> data, int type = 0);
  // Completes the last, possibly short, data block.
  void Finish();
  // The data blocks completed so far, in order; the encoder forgets them.
  std::vector<std::vector<uint8_t>> TakeFrames();

 private:
  struct Token {
    uint16_t main;         // main tree symbol
    int16_t length_symbol; // length tree symbol, -1 for none
    uint8_t footer_bits;
    uint32_t footer;
    uint32_t size;         // uncompressed bytes covered
  };
  struct Candidate {
    uint32_t length = 0;  // 0 for none worth coding
    uint32_t distance = 0;
    bool repeated = false;
    int saving = 0;       // bits saved against literals
  };
  static constexpr int kMaxCandidates = 8;
  struct TreeItem {
    uint8_t symbol;
    uint8_t extra_bits;
    uint8_t extra;
    int8_t second;  // a second pretree symbol (for symbol 19), -1 for none
  };

  Candidate FindAt(uint32_t pos, uint32_t limit);
  int MatchPrice(uint32_t length, uint32_t distance, bool repeated) const;
  void Tokenize(uint32_t start, uint32_t end, std::vector<Token>* tokens);
  void AddMatch(uint32_t length, uint32_t distance, std::vector<Token>* tokens);
  static std::vector<TreeItem> TreeItems(const uint8_t* lengths, const uint8_t* previous,
                                         int first, int last);
  static uint64_t TreeCost(const std::vector<TreeItem>& items, uint8_t* pretree_lengths);
  void WriteTree(const std::vector<TreeItem>& items, const uint8_t* pretree_lengths);
  void WriteBlockHeader(int type, uint32_t size);
  void WriteUncompressed(std::span<const uint8_t> data);
  void Advance(uint32_t bytes);
  void CutFrame();

  int slots_;
  uint32_t translation_size_;
  bool first_block_ = true;
  MatchFinder finder_;
  uint32_t stream_pos_ = 0;   // bytes added so far
  uint32_t frame_done_ = 0;   // bytes of the stream in completed or current frames written
  uint32_t r0_ = 1, r1_ = 1, r2_ = 1;
  int literal_bits_ = 8;      // average literal code length of the last block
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
