// Canonical Huffman decoding tables for LZX trees: a first-level lookup of
// kTableBits bits and, for longer codes, one second-level table per prefix.
//
// Codes are assigned in the canonical order (shorter codes first, then by
// symbol) and read most significant bit first. Build accepts a set of lengths
// only when they form a complete prefix code or are all zero (an empty tree,
// from which every decode fails). Not thread-safe; owned by one decoder.
#pragma once

#include <cstdint>

namespace lzx {

// One table entry: a symbol and its code length (length 0 marks an entry of
// an empty tree), or a link to a second-level table.
struct HuffmanEntry {
  uint16_t value;   // the symbol, or the second-level table's first index
  uint8_t length;   // the code length, or for a link the second-level bits
  uint8_t is_link;
};

// Builds the entries of a table with 2^table_bits first-level entries into
// entries[0 .. capacity); lengths holds symbol_count lengths of at most
// max_length bits. False when the lengths are neither all zero nor a
// complete code, or the table would not fit.
bool BuildHuffmanTable(const uint8_t* lengths, int symbol_count, int max_length, int table_bits,
                       HuffmanEntry* entries, int capacity);

// The largest number of entries a complete code of symbol_count symbols of
// at most max_length bits needs with a table_bits first-level lookup: each
// second-level table of b bits holds at least b + 1 codes.
constexpr int HuffmanTableCapacity(int symbol_count, int max_length, int table_bits) {
  int spare = max_length - table_bits;
  if (spare <= 0) return 1 << table_bits;
  return (1 << table_bits) + symbol_count * ((1 << spare) / (spare + 1) + 1);
}

template <int kSymbols, int kMaxLength, int kTableBits>
struct HuffmanTable {
  static constexpr int kBits = kTableBits;
  static constexpr int kCapacity = HuffmanTableCapacity(kSymbols, kMaxLength, kTableBits);
  bool Build(const uint8_t* lengths, int symbol_count) {
    return BuildHuffmanTable(lengths, symbol_count, kMaxLength, kTableBits, entries, kCapacity);
  }
  HuffmanEntry entries[kCapacity];
};

}  // namespace lzx
