// The LZX decoding state of one folder: window, repeated offsets, trees,
// block state and E8 translation, run on across the data blocks of a folder.
//
// Decompress decodes exactly the requested number of bytes from one data
// block. The window is owned by the caller and must hold window_size bytes.
// Not thread-safe; owned by one decoder handle.
#pragma once

#include <cstdint>

#include "cabinet/decoder.h"
#include "cabinet/lzx/lzx_bit_reader.h"
#include "cabinet/lzx/lzx_format.h"
#include "cabinet/lzx/lzx_huffman.h"

namespace lzx {

class LzxState {
 public:
  // window_size is a power of two from 2^15 to 2^21.
  void Init(uint8_t* window, uint32_t window_size);
  // Starts a new folder.
  void Reset();
  // Decodes `wanted` bytes (at most the window size) from `input` into
  // `output`. DataError for any fault of the stream; the state is then of no
  // further use until Reset.
  DecoderResult Decompress(const uint8_t* input, uint32_t input_count, uint8_t* output,
                           uint32_t wanted);

  int position_slots() const { return slots_; }

 private:
  bool ReadBlockHeader();
  bool ReadTrees();
  bool ReadLengths(uint8_t* lengths, int first, int last);
  // Decodes exactly `run` bytes of the current block; false for a stream
  // fault, a match past the run included.
  bool DecodeCompressed(uint32_t run);
  bool CopyUncompressed(uint32_t run);
  void CopyMatch(uint32_t offset, uint32_t length);
  void CopyOut(uint8_t* output, uint32_t count) const;
  void TranslateE8(uint8_t* data, uint32_t count);

  uint8_t* window_ = nullptr;
  uint32_t window_size_ = 0;
  uint32_t window_mask_ = 0;
  int slots_ = 0;
  uint32_t window_pos_ = 0;
  uint32_t r0_ = 1, r1_ = 1, r2_ = 1;

  bool header_due_ = true;
  bool header_pending_ = true;
  int block_type_ = 0;
  uint32_t block_size_ = 0;
  uint32_t block_remaining_ = 0;
  uint32_t translation_size_ = 0;
  uint32_t translation_position_ = 0;
  uint32_t frame_count_ = 0;

  BitReader reader_;
  uint8_t main_lengths_[kNumMainSymbolsMax];
  uint8_t length_lengths_[kNumLengthSymbols];
  uint8_t aligned_lengths_[kNumAlignedSymbols];
  HuffmanTable<kNumMainSymbolsMax, kMaxCodeLength, 10> main_table_;
  HuffmanTable<kNumLengthSymbols, kMaxCodeLength, 8> length_table_;
  HuffmanTable<kNumAlignedSymbols, kMaxAlignedLength, 7> aligned_table_;
  HuffmanTable<kNumPretreeSymbols, kMaxPretreeLength, 8> pretree_table_;
};

}  // namespace lzx
