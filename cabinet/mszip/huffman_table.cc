/*
 * Turns a list of code lengths into the flat lookup table that the decoder indexes with raw input
 * bits. BuildHuffmanTable counts the lengths, rejects sets that cannot form a prefix code, hands
 * out canonical codes in order of length and writes each code's entry to every slot whose low bits
 * match it. Deflate sends a code from its top bit while input is read from the low bit, so codes
 * are reversed before they serve as indexes. SymbolEntry resolves symbols to bases and extra bits
 * here, which spares the decoding loop a second lookup.
 */
#include "cabinet/mszip/huffman_table.h"

#include <array>

namespace mszip {
namespace {

constexpr unsigned kMaxBits = 15;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Symbol 265, at index 8, has base 11 and 1 extra bit, so it covers lengths 11 and 12. Symbol 285
// is exactly 258, with no extra bits.
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385,
                                        24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

uint32_t Entry(uint32_t bits, uint32_t kind, uint32_t value) {
  return value << 16 | kind << 8 | bits;
}

// The entry for `symbol` of `alphabet` with a code of `bits` bits.
uint32_t SymbolEntry(Alphabet alphabet, unsigned symbol, unsigned bits) {
  switch (alphabet) {
    case Alphabet::kCodeLengths:
      return Entry(bits, kEntryLiteral, symbol);
    case Alphabet::kLiteralLength:
      if (symbol < 256) return Entry(bits, kEntryLiteral, symbol);
      if (symbol == 256) return Entry(bits, kEntryEnd, 0);
      if (symbol <= 285) {
        return Entry(bits, kEntryBase | kLengthExtra[symbol - 257], kLengthBase[symbol - 257]);
      }
      // Symbols 286 and 287 take part in the fixed code but stand for no length; their entries
      // make the decoder fail.
      return Entry(bits, kEntryInvalid, 0);
    case Alphabet::kDistance:
      if (symbol < 30) return Entry(bits, kEntryBase | kDistanceExtra[symbol], kDistanceBase[symbol]);
      return Entry(bits, kEntryInvalid, 0);
  }
  return Entry(bits, kEntryInvalid, 0);
}

constexpr auto kReversedBytes = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = 0;
    for (unsigned b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
    table[i] = uint8_t(r);
  }
  return table;
}();

// The low `bits` bits of `code` in reverse order (bits <= 16).
uint32_t Reverse(uint32_t code, unsigned bits) {
  // The code 011 of 3 bits becomes 0xC000 here, and the shift by 13 leaves 110.
  uint32_t r = uint32_t(kReversedBytes[code & 0xFF]) << 8 | kReversedBytes[(code >> 8) & 0xFF];
  return r >> (16 - bits);
}

}  // namespace

bool BuildHuffmanTable(const uint8_t* lengths, unsigned count, Alphabet alphabet, unsigned root,
                       bool allow_incomplete, uint32_t* table, size_t capacity) {
  unsigned counts[kMaxBits + 1] = {};
  unsigned longest = 0;
  for (unsigned i = 0; i < count; ++i) {
    if (lengths[i] > kMaxBits) return false;
    ++counts[lengths[i]];
    if (lengths[i] > longest) longest = lengths[i];
  }
  size_t root_size = size_t(1) << root;
  if (root_size > capacity) return false;
  for (size_t i = 0; i < root_size; ++i) table[i] = Entry(0, kEntryInvalid, 0);
  if (longest == 0) return true;  // an empty set: every lookup is invalid

  // `left` is the number of free codes at the current length; each further bit doubles it. Lengths
  // 1, 2, 2 give 1, then 0, a complete set; three codes of length 1 give -1.
  int left = 1;
  for (unsigned bits = 1; bits <= kMaxBits; ++bits) {
    left = left * 2 - int(counts[bits]);
    if (left < 0) return false;  // over-subscribed
  }
  if (left > 0 && longest != 1 && !allow_incomplete) return false;

  // First canonical code of each length, and the symbols sorted by length.
  uint32_t next_code[kMaxBits + 2] = {};
  uint32_t code = 0;
  for (unsigned bits = 1; bits <= kMaxBits; ++bits) {
    // counts[0] holds the unused symbols, which must not shift the first code, hence the factor
    // that is 0 for one bit.
    code = (code + counts[bits - 1] * (bits > 1)) << 1;
    next_code[bits] = code;
  }
  unsigned offsets[kMaxBits + 2] = {};
  for (unsigned bits = 1; bits <= kMaxBits; ++bits) offsets[bits + 1] = offsets[bits] + counts[bits];
  uint16_t sorted[320];
  if (count > 320) return false;
  for (unsigned i = 0; i < count; ++i) {
    if (lengths[i] != 0) sorted[offsets[lengths[i]]++] = uint16_t(i);
  }
  unsigned used = 0;
  for (unsigned bits = 1; bits <= kMaxBits; ++bits) used += counts[bits];

  size_t next_free = root_size;
  uint32_t root_mask = uint32_t(root_size - 1);
  uint32_t current_prefix = UINT32_MAX;
  size_t sub_start = 0;
  unsigned sub_bits = 0;
  for (unsigned k = 0; k < used; ++k) {
    unsigned symbol = sorted[k];
    unsigned bits = lengths[symbol];
    uint32_t reversed = Reverse(next_code[bits]++, bits);
    if (bits <= root) {
      uint32_t entry = SymbolEntry(alphabet, symbol, bits);
      // The bits above a short code belong to whatever follows, so each value of them needs the
      // entry: a 7-bit code with a 9-bit root fills 4 slots, 128 apart.
      for (size_t i = reversed; i < root_size; i += size_t(1) << bits) table[i] = entry;
      continue;
    }
    uint32_t prefix = reversed & root_mask;
    if (prefix != current_prefix) {
      // A new sub-table, wide enough for the longest code sharing this prefix;
      // codes of one prefix are consecutive in canonical order.
      unsigned longest_here = bits;
      // next_code[bits] has already moved past symbol k, so this is the code of the next symbol.
      // Probing counts on a copy and leaves the real counters alone.
      uint32_t probe_code = next_code[bits];
      for (unsigned j = k + 1; j < used; ++j) {
        unsigned jbits = lengths[sorted[j]];
        if (jbits != lengths[sorted[j - 1]]) probe_code = next_code[jbits];
        uint32_t jprefix = Reverse(probe_code++, jbits) & root_mask;
        if (jprefix != prefix) break;
        longest_here = jbits;
      }
      current_prefix = prefix;
      sub_bits = longest_here - root;
      sub_start = next_free;
      size_t sub_size = size_t(1) << sub_bits;
      if (sub_start + sub_size > capacity || sub_start > 0xFFFF) return false;
      for (size_t i = 0; i < sub_size; ++i) table[sub_start + i] = Entry(0, kEntryInvalid, 0);
      next_free += sub_size;
      table[prefix] = Entry(root, kEntryLink | sub_bits, uint32_t(sub_start));
    }
    // The link has already dropped `root` bits, so this entry drops just the rest: 2 for an 11-bit
    // code below a 9-bit root.
    uint32_t entry = SymbolEntry(alphabet, symbol, bits - root);
    size_t sub_size = size_t(1) << sub_bits;
    for (size_t i = reversed >> root; i < sub_size; i += size_t(1) << (bits - root)) {
      table[sub_start + i] = entry;
    }
  }
  return true;
}

}  // namespace mszip
