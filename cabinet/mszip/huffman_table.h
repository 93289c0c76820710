// Canonical Huffman decoding tables for deflate: a first-level table indexed
// by the next `root` bits of input, with chained sub-tables for longer codes.
//
// Entry layout (32 bits): bits 0-7 number of bits to drop, bits 8-15 kind,
// bits 16-31 value. Thread-safe: no state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mszip {

// Kinds of table entries (bits 8-15).
constexpr uint32_t kEntryLiteral = 0x00;   // value: the byte
constexpr uint32_t kEntryBase = 0x10;      // | extra bits; value: length or distance base
constexpr uint32_t kEntryEnd = 0x20;       // end of block
constexpr uint32_t kEntryLink = 0x40;      // | sub-table bits; value: sub-table index
constexpr uint32_t kEntryInvalid = 0x80;   // no code, or a symbol deflate does not allow

// Which alphabet a table decodes, for the meaning of its symbols.
enum class Alphabet { kCodeLengths, kLiteralLength, kDistance };

// Table sizes that no valid code set can exceed with the root widths used
// (9 bits for 286 literal/length codes, 6 bits for 30 distance codes, 7
// bits for 19 code-length codes).
constexpr size_t kLiteralTableSize = 852;
constexpr size_t kDistanceTableSize = 592;
constexpr size_t kCodeLengthTableSize = 128;

// Builds the table for `count` code lengths into table[0, capacity). An
// empty set (all lengths 0) gives a table of invalid entries. Fails for an
// over-subscribed set, for an incomplete one unless its longest code has one
// bit (or allow_incomplete is set), and when the table does not fit.
bool BuildHuffmanTable(const uint8_t* lengths, unsigned count, Alphabet alphabet, unsigned root,
                       bool allow_incomplete, uint32_t* table, size_t capacity);

}  // namespace mszip
