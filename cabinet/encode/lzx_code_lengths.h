// Huffman code lengths for the cabx encoders: lengths of a complete prefix
// code of at most a given number of bits from symbol frequencies.
#pragma once

#include <cstdint>
#include <span>

// Fills lengths (as many as freqs) with a complete code for the symbols of
// non-zero frequency, no length above max_length. A single used symbol gets
// length 1 together with one unused symbol (decoders accept only complete
// codes); no used symbol gives all zeros. freqs.size() must be at least 2 and
// at most 2^max_length.
void BuildCodeLengths(std::span<const uint32_t> freqs, int max_length, std::span<uint8_t> lengths);

// Canonical codes for the lengths (shorter codes first, then by symbol),
// right-aligned, to be written most significant bit first.
void BuildCanonicalCodes(std::span<const uint8_t> lengths, std::span<uint16_t> codes);
