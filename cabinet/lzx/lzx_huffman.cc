/*
 * Turns a list of code lengths into a two-level lookup table for canonical Huffman decoding. The
 * lengths are counted and checked for completeness, the first code of each length is derived, and
 * two passes over the symbols then assign identical codes: the first sizes the second-level
 * tables, the second writes the entries. Codes are handled left-aligned in 16 bits, so a shift
 * yields the table index.
 */
#include "cabinet/lzx/lzx_huffman.h"

#include <cstring>

namespace lzx {

bool BuildHuffmanTable(const uint8_t* lengths, int symbol_count, int max_length, int table_bits,
                       HuffmanEntry* entries, int capacity) {
  constexpr int kMaxBits = 16;
  int count[kMaxBits + 1] = {};
  for (int s = 0; s < symbol_count; ++s) {
    // Checked before the length is used as an index into count.
    if (lengths[s] > max_length) return false;
    ++count[lengths[s]];
  }
  const int first_size = 1 << table_bits;
  // Zeroed entries have length 0, which marks an empty tree. There are no links, so the second
  // level is unreachable.
  if (count[0] == symbol_count) {
    std::memset(entries, 0, sizeof(HuffmanEntry) * first_size);
    return true;
  }
  // A complete code fills the code space exactly.
  int64_t space = int64_t(1) << kMaxBits;
  // Lengths 1, 2, 2 use 32768 + 16384 + 16384 and leave 0. A single 1-bit code leaves 32768 and is
  // refused.
  for (int len = 1; len <= kMaxBits; ++len) space -= int64_t(count[len]) << (kMaxBits - len);
  if (space != 0) return false;

  // First code of each length, left-aligned to 16 bits.
  uint32_t next_code[kMaxBits + 2] = {};
  uint32_t code = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    next_code[len] = code;
    code += uint32_t(count[len]) << (kMaxBits - len);
  }

  // Second-level sizes: the longest code under each first-level prefix.
  constexpr int kMaxFirstSize = 1024;
  if (first_size > kMaxFirstSize) return false;
  uint8_t link_bits[kMaxFirstSize] = {};
  {
    // This pass works on a copy, because the filling pass needs the starting codes again.
    uint32_t probe[kMaxBits + 2];
    std::memcpy(probe, next_code, sizeof(probe));
    for (int s = 0; s < symbol_count; ++s) {
      int len = lengths[s];
      if (len <= table_bits) continue;
      uint32_t prefix = probe[len] >> (kMaxBits - table_bits);
      probe[len] += uint32_t(1) << (kMaxBits - len);
      if (len - table_bits > link_bits[prefix]) link_bits[prefix] = uint8_t(len - table_bits);
    }
  }
  int used = first_size;
  for (int prefix = 0; prefix < first_size; ++prefix) {
    if (link_bits[prefix] == 0) continue;
    int size = 1 << link_bits[prefix];
    // Refused before the link is written, though earlier links are already in place.
    if (used + size > capacity) return false;
    entries[prefix] = HuffmanEntry{uint16_t(used), link_bits[prefix], 1};
    used += size;
  }

  for (int s = 0; s < symbol_count; ++s) {
    int len = lengths[s];
    if (len == 0) continue;
    uint32_t left = next_code[len];
    next_code[len] += uint32_t(1) << (kMaxBits - len);
    HuffmanEntry leaf{uint16_t(s), uint8_t(len), 0};
    if (len <= table_bits) {
      uint32_t start = left >> (kMaxBits - table_bits);
      // A short code owns every index that begins with it: 3 bits in a 10-bit table fill 128
      // entries.
      uint32_t fill = uint32_t(1) << (table_bits - len);
      for (uint32_t i = 0; i < fill; ++i) entries[start + i] = leaf;
    } else {
      uint32_t prefix = left >> (kMaxBits - table_bits);
      const HuffmanEntry& link = entries[prefix];
      int total = table_bits + link.length;
      // With 10 first-level bits and a 3-bit link, an 11-bit code keeps its last bit as the top
      // index bit and fills 4 entries.
      uint32_t index = (left >> (kMaxBits - total)) & ((uint32_t(1) << link.length) - 1);
      uint32_t fill = uint32_t(1) << (total - len);
      for (uint32_t i = 0; i < fill; ++i) entries[link.value + index + i] = leaf;
    }
  }
  return true;
}

}  // namespace lzx
