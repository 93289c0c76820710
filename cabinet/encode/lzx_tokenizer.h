// The parsing half of the cabx LZX encoder: turns a block of a folder's
// stream into LZX symbols (literals and matches, repeated offsets included)
// and their Huffman code lengths, leaving the bit stream to the writer
// (LzxStreamEncoder).
//
// Matches are found with hash chains and lazy evaluation, priced with the
// code lengths of the block before, and never cross a data block's end.
// A tokenizer may start in the middle of a stream: it is then given the
// stream's earlier bytes as history, which its matches may reach, and it
// takes the repeated offsets as unknown until its own matches set them.
// That is what lets the blocks of one folder be planned on several threads.
// Not thread-safe; one tokenizer per run of consecutive blocks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cabinet/encode/lzx_match_finder.h"
#include "cabinet/lzx/lzx_format.h"

struct LzxToken {
  uint16_t main;          // main tree symbol
  int16_t length_symbol;  // length tree symbol, -1 for none
  uint8_t footer_bits;
  uint32_t footer;
  uint32_t size;  // uncompressed bytes covered
};

// One planned LZX block: its symbols, or none when it is to be stored.
struct LzxBlockPlan {
  bool stored = false;  // incompressible: store it without symbols
  std::vector<LzxToken> tokens;
  uint8_t main_lengths[lzx::kNumMainSymbolsMax] = {};
  uint8_t length_lengths[lzx::kNumLengthSymbols] = {};
  uint32_t aligned_freq[lzx::kNumAlignedSymbols] = {};
  // The repeated offsets after the block, as an uncompressed block must
  // announce them; 0 for one the tokens never set nor use.
  uint32_t repeated[3] = {};
};

class LzxTokenizer {
 public:
  // window_exponent 15..21. From the stream's start, the repeated offsets
  // are known (1, 1, 1); from anywhere else, they are not.
  LzxTokenizer(int window_exponent, bool at_stream_start);

  // Adds bytes of the stream before the first planned block (a multiple of
  // the data block size, at most the window) for matches to refer to.
  void AddHistory(std::span<const uint8_t> data);
  // Plans the stream's next `data` (1 to 2^24 - 1 bytes) as one block. With
  // may_store, data that looks incompressible is planned as stored without
  // a search for matches.
  LzxBlockPlan Plan(std::span<const uint8_t> data, bool may_store);

 private:
  struct Candidate {
    uint32_t length = 0;  // 0 for none worth coding
    uint32_t distance = 0;
    bool repeated = false;
    int saving = 0;  // bits saved against literals
  };
  static constexpr int kMaxCandidates = 8;

  Candidate FindAt(uint32_t pos, uint32_t limit);
  int MatchPrice(uint32_t length, uint32_t distance, bool repeated) const;
  void Tokenize(uint32_t start, uint32_t end, std::vector<LzxToken>* tokens);
  void AddMatch(uint32_t length, uint32_t distance, std::vector<LzxToken>* tokens);
  void CodeLengths(LzxBlockPlan* plan);

  int slots_;
  MatchFinder finder_;
  uint32_t stream_pos_ = 0;  // bytes of history and blocks so far
  uint32_t r0_, r1_, r2_;    // 0: unknown
  int literal_bits_ = 8;     // average literal code length of the last block
  uint8_t main_lengths_[lzx::kNumMainSymbolsMax] = {};
  uint8_t length_lengths_[lzx::kNumLengthSymbols] = {};
};
