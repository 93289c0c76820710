/*
 * Turns one MSZIP block per call into bytes in the caller's buffer, which also serves as the
 * window for back-references. Decompress checks the handle, the size and the signature, then an
 * Inflater runs through the deflate blocks, pulling bits from a BitReader and decoding with either
 * the shared fixed tables or tables rebuilt inside the Decoder. Between calls only d->history and
 * the caller's buffer carry state, so consecutive blocks must go in order into the same buffer.
 * Create comes first, Reset cuts the link to earlier output, and Destroy ends the handle.
 */
#include "cabinet/mszip/mszip_decoder.h"

#include <bit>
#include <cstring>

#include "cabinet/mszip/huffman_table.h"

namespace mszip {
namespace {

constexpr uint32_t kMarker = DecoderMarker('M', 'D', 'I', 'C');
// Must stay a power of two: the wrapping copy in Huffman masks its index with kWindow - 1.
constexpr uint32_t kWindow = 32768;  // the engine's output buffer, the history
// Create adds this to the size it reports and Decompress to the size it accepts, so the two agree:
// 32768 + 12 = 32780 bytes.
constexpr uint32_t kInputSlack = 12;
constexpr unsigned kLiteralRoot = 9;
constexpr unsigned kDistanceRoot = 6;
// Every fixed distance code has 5 bits, so a 5-bit index resolves each one without a second-level
// table.
constexpr unsigned kFixedDistanceRoot = 5;
constexpr unsigned kCodeLengthRoot = 7;

struct FixedTables {
  uint32_t literal[kLiteralTableSize];
  uint32_t distance[kDistanceTableSize];
};

const FixedTables& Fixed() {
  static const FixedTables* const tables = [] {
    static FixedTables t;
    uint8_t lengths[288];
    // All 288 lengths are needed for a complete code, although 286 and 287 stand for no length:
    // 152 codes of 8 bits, 112 of 9 and 24 of 7 give 152/256 + 112/512 + 24/128 = 1.
    for (unsigned i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    BuildHuffmanTable(lengths, 288, Alphabet::kLiteralLength, kLiteralRoot, false, t.literal,
                      kLiteralTableSize);
    for (unsigned i = 0; i < 30; ++i) lengths[i] = 5;
    // Thirty 5-bit codes leave two unused: accepted for the fixed code.
    BuildHuffmanTable(lengths, 30, Alphabet::kDistance, kFixedDistanceRoot, true, t.distance,
                      kDistanceTableSize);
    return &t;
  }();
  return *tables;
}

struct Decoder {
  uint32_t marker;
  CabIo io;
  uint32_t max_output;
  // Holds either 0 or kWindow, nothing in between.
  uint32_t history;  // bytes before this call's output that hold valid history
  uint32_t literal[kLiteralTableSize];
  uint32_t distance[kDistanceTableSize];
  uint32_t code_lengths[kCodeLengthTableSize];
};

// Bits taken least significant first; past the end of the input it supplies
// zero bits (the position still advances, so that giving whole bytes back
// stays exact).
struct BitReader {
  const uint8_t* in;
  size_t size;
  size_t pos;
  uint64_t bits;
  unsigned count;

  // Leaves at least 56 bits held. Callers come here only when they are short of bits, which keeps
  // the shift by count below 64.
  void Refill() {
    if (pos + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, in + pos, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      bits |= word << count;
      // Counts only the whole bytes that fit. With count 13, (63 - 13) >> 3 = 6 bytes are taken
      // and 13 | 56 = 61 = 13 + 48. Bits of the next byte may already sit above count; the later
      // refill ORs in the same values, so they do no harm.
      pos += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56) {
      uint64_t byte = pos < size ? in[pos] : 0;
      bits |= byte << count;
      ++pos;
      count += 8;
    }
  }
  uint32_t Get(unsigned n) {
    if (count < n) Refill();
    uint32_t v = uint32_t(bits & ((uint64_t(1) << n) - 1));
    bits >>= n;
    count -= n;
    return v;
  }
  void Drop(unsigned n) {
    bits >>= n;
    count -= n;
  }
  // Goes back to a byte boundary, giving whole unused bytes back.
  void AlignToByte() {
    // After a 3-bit block header read from a fresh refill, 53 bits remain: 53 >> 3 = 6 bytes go
    // back and the other 5 bits are dropped. bits has to be cleared too, because Refill ORs into
    // it.
    pos -= count >> 3;
    bits = 0;
    count = 0;
  }
};

class Inflater {
 public:
  Inflater(Decoder& d, const uint8_t* in, size_t size, uint8_t* out, uint32_t allowed)
      : d_(d), br_{in, size, 0, 0, 0}, base_(out), out_(out), limit_(out + allowed) {}

  // A full buffer ends the run successfully even if the final block was not seen. A header read
  // wholly past the input comes out as zero bits, a stored block, which Stored then refuses for
  // lack of bytes, so the loop cannot spin on exhausted input.
  bool Run() {
    bool final_block = false;
    while (!final_block && out_ < limit_) {
      final_block = br_.Get(1) != 0;
      switch (br_.Get(2)) {
        case 0:
          if (!Stored()) return false;
          break;
        case 1:
          if (!Huffman(Fixed().literal, kLiteralRoot, Fixed().distance, kFixedDistanceRoot)) {
            return false;
          }
          break;
        case 2:
          if (!DynamicHeader() || !Huffman(d_.literal, kLiteralRoot, d_.distance, kDistanceRoot)) {
            return false;
          }
          break;
        default:
          return false;
      }
    }
    return true;
  }

  uint32_t Produced() const { return uint32_t(out_ - base_); }

 private:
  bool Stored() {
    br_.AlignToByte();
    const size_t size = br_.size;
    size_t pos = br_.pos;
    // The first test protects the second: pos can lie past size, and the unsigned difference would
    // then wrap to a huge number.
    if (pos > size || size - pos < 4) return false;
    uint32_t len = br_.in[pos] | br_.in[pos + 1] << 8;
    uint32_t nlen = br_.in[pos + 2] | br_.in[pos + 3] << 8;
    pos += 4;
    if ((len ^ 0xFFFF) != nlen || len > size - pos) return false;
    size_t n = len < size_t(limit_ - out_) ? len : size_t(limit_ - out_);
    std::memcpy(out_, br_.in + pos, n);
    out_ += n;
    // Skips the whole stored block even when the copy was clipped; in that case out_ has reached
    // limit_ and Run stops.
    br_.pos = pos + len;
    return true;
  }

  bool DynamicHeader() {
    static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                           11, 4, 12, 3, 13, 2, 14, 1, 15};
    unsigned hlit = br_.Get(5) + 257;
    unsigned hdist = br_.Get(5) + 1;
    unsigned hclen = br_.Get(4) + 4;
    // The 5-bit fields can reach 288 and 32, but lengths below has room for 286 + 30 = 316, so
    // this check must come before it is filled.
    if (hlit > 286 || hdist > 30) return false;
    // Zeroed because symbols past hclen are not sent and count as unused.
    uint8_t cl_lengths[19] = {};
    for (unsigned i = 0; i < hclen; ++i) cl_lengths[kOrder[i]] = uint8_t(br_.Get(3));
    if (!BuildHuffmanTable(cl_lengths, 19, Alphabet::kCodeLengths, kCodeLengthRoot, false,
                           d_.code_lengths, kCodeLengthTableSize)) {
      return false;
    }
    uint8_t lengths[286 + 30];
    // Both sets of lengths are read as one run, so a repeat may start among the literal/length
    // codes and end among the distance codes.
    unsigned total = hlit + hdist;
    for (unsigned i = 0; i < total;) {
      // A code of at most 7 bits plus at most 7 repeat bits fits in 16.
      if (br_.count < 16) br_.Refill();
      uint32_t e = d_.code_lengths[br_.bits & ((1u << kCodeLengthRoot) - 1)];
      if ((e >> 8 & 0xFF) != kEntryLiteral) return false;
      br_.Drop(e & 0xFF);
      unsigned symbol = e >> 16;
      if (symbol < 16) {
        lengths[i++] = uint8_t(symbol);
        continue;
      }
      unsigned repeat;
      uint8_t value = 0;
      if (symbol == 16) {
        if (i == 0) return false;
        value = lengths[i - 1];
        repeat = 3 + br_.Get(2);
      } else if (symbol == 17) {
        repeat = 3 + br_.Get(3);
      } else {
        repeat = 11 + br_.Get(7);
      }
      if (repeat > total - i) return false;
      std::memset(lengths + i, value, repeat);
      i += repeat;
    }
    return BuildHuffmanTable(lengths, hlit, Alphabet::kLiteralLength, kLiteralRoot, false,
                             d_.literal, kLiteralTableSize) &&
           BuildHuffmanTable(lengths + hlit, hdist, Alphabet::kDistance, kDistanceRoot, false,
                             d_.distance, kDistanceTableSize);
  }

  // In an entry the low byte is the number of bits to drop, the next byte the kind, and the upper
  // half a symbol, a base or the index of a second-level table. The low four bits of the kind give
  // the count of extra bits or, in a link, the width of that second table.
  static uint32_t Lookup(const uint32_t* table, unsigned root, BitReader& br) {
    uint32_t e = table[br.bits & ((1u << root) - 1)];
    if (e & kEntryLink << 8) {
      // The root bits go first, since the second-level entry counts only the bits after them.
      br.Drop(root);
      unsigned sub_bits = e >> 8 & 0x0F;
      e = table[(e >> 16) + (br.bits & ((1u << sub_bits) - 1))];
    }
    br.Drop(e & 0xFF);
    return e;
  }

  // The hot loop keeps everything in locals: stores through the output
  // pointer may alias any member.
  bool Huffman(const uint32_t* literal, unsigned literal_root, const uint32_t* distance,
               unsigned distance_root) {
    BitReader br = br_;
    uint8_t* out = out_;
    uint8_t* const base = base_;
    uint8_t* const limit = limit_;
    const uint32_t history = d_.history;
    const uint32_t literal_mask = (1u << literal_root) - 1;
    bool ok = true;
    while (out < limit) {
      // 48 bits cover the longest length code with its extra bits and the
      // longest distance code with its extra bits.
      if (br.count < 48) br.Refill();
      // A length takes up to 15 + 5 bits and a distance up to 15 + 13, exactly 48 together, so
      // nothing below has to refill.
      uint32_t e = literal[br.bits & literal_mask];
      if ((e & 0xFF00) == 0) {
        // Literals found in the first-level table, as many as the bits held allow.
        do {
          br.Drop(e & 0xFF);
          *out++ = uint8_t(e >> 16);
          // With fewer bits than the index width the next peek could read bits not yet loaded, so
          // the outer loop refills first.
          if (out == limit || br.count < literal_root) break;
          e = literal[br.bits & literal_mask];
        } while ((e & 0xFF00) == 0);
        // An entry that ended the literal run has not been dropped; the next round looks it up
        // again with enough bits.
        continue;
      }
      e = Lookup(literal, literal_root, br);
      uint32_t kind = e >> 8 & 0xFF;
      if (kind == kEntryLiteral) {
        *out++ = uint8_t(e >> 16);
        continue;
      }
      if (kind == kEntryEnd) break;
      if (!(kind & kEntryBase)) {
        ok = false;
        break;
      }
      unsigned extra = kind & 0x0F;
      uint32_t length = (e >> 16) + uint32_t(br.bits & ((1u << extra) - 1));
      br.Drop(extra);
      e = Lookup(distance, distance_root, br);
      kind = e >> 8 & 0xFF;
      if (!(kind & kEntryBase) || (kind & kEntryInvalid)) {
        ok = false;
        break;
      }
      extra = kind & 0x0F;
      uint32_t dist = (e >> 16) + uint32_t(br.bits & ((1u << extra) - 1));
      br.Drop(extra);
      uint32_t pos = uint32_t(out - base);
      // At position 4 without history, distance 5 is refused; with a full history any distance up
      // to 32768 passes.
      if (dist > pos + history) {
        ok = false;
        break;
      }
      uint32_t room = uint32_t(limit - out);
      if (length > room) length = room;
      if (dist <= pos) {
        const uint8_t* src = out - dist;
        // Distance 8 or more means a word never reads bytes it is about to write. The overrun is
        // at most 7 bytes, and the bound keeps the 8 saved bytes within the buffer. That bound is
        // kWindow, not limit, so the buffer must be full-sized even when less output is asked for.
        if (dist >= 8 && out + length + 8 <= base + kWindow) {
          // Whole words, running past the end; the bytes there are history
          // and are put back.
          uint8_t* end = out + length;
          uint64_t saved;
          std::memcpy(&saved, end, 8);
          do {
            std::memcpy(out, src, 8);
            out += 8;
            src += 8;
          } while (out < end);
          std::memcpy(end, &saved, 8);
          out = end;
          continue;
        }
        if (dist >= 8) {
          while (length >= 8) {
            std::memcpy(out, src, 8);
            out += 8;
            src += 8;
            length -= 8;
          }
        } else if (dist == 1) {
          // Distance 1 repeats one byte. Distances 2 to 7 use the byte loop below, which must read
          // what it has just written: "ab" at distance 2 for length 5 gives "ababa".
          std::memset(out, *src, length);
          out += length;
          continue;
        }
        while (length-- > 0) *out++ = *src++;
        continue;
      }
      // The source starts in the previous block's output at the buffer's end
      // and wraps to its start.
      uint32_t src = pos + kWindow - dist;
      // At position 100 with distance 300, src starts at 32568, takes the previous block's last
      // 200 bytes and goes on at index 0. At distance 32768 src equals pos, and each old byte is
      // read just before it is overwritten.
      while (length-- > 0) {
        *out++ = base[src];
        src = (src + 1) & (kWindow - 1);
      }
    }
    br_ = br;
    out_ = out;
    return ok;
  }

  Decoder& d_;
  BitReader br_;
  uint8_t* base_;
  uint8_t* out_;
  uint8_t* limit_;
};

Decoder* Checked(void* handle) {
  auto* d = static_cast<Decoder*>(handle);
  return d != nullptr && d->marker == kMarker ? d : nullptr;
}

DecoderResult Create(uint32_t* max_output, const DecoderConfig*, const CabIo* io,
                     uint32_t* min_input, void** handle) {
  if (*max_output == 0 || *max_output > kDecoderMaxBlock) *max_output = kDecoderMaxBlock;
  *min_input = *max_output + kInputSlack;
  // A null handle makes this a size query: both sizes are filled in and nothing is allocated.
  if (handle == nullptr) return DecoderResult::Ok;
  auto* d = static_cast<Decoder*>(io->alloc(io->user, sizeof(Decoder)));
  if (d == nullptr) return DecoderResult::OutOfMemory;
  std::memset(static_cast<void*>(d), 0, sizeof(Decoder));
  Fixed();
  // A copy, because Destroy needs the callbacks long after this call.
  d->io = *io;
  d->max_output = *max_output;
  d->marker = kMarker;
  *handle = d;
  return DecoderResult::Ok;
}

DecoderResult Decompress(void* handle, const uint8_t* input, uint32_t input_count, uint8_t* output,
                         uint32_t* output_count) {
  Decoder* d = Checked(handle);
  if (d == nullptr) return DecoderResult::BadHandle;
  if (input_count > d->max_output + kInputSlack) return DecoderResult::BufferOverflow;
  if (input_count < 2 || input[0] != 'C' || input[1] != 'K') return DecoderResult::DataError;
  // *output_count is the wanted size on entry and the produced size on success; on failure it
  // keeps the wanted size.
  uint32_t allowed = *output_count < d->max_output ? *output_count : d->max_output;
  Inflater inflater(*d, input + 2, input_count - 2, output, allowed);
  if (!inflater.Run()) {
    // The failed run may have overwritten part of the window. The earlier error returns wrote
    // nothing and leave the history as it was.
    d->history = 0;
    return DecoderResult::DataError;
  }
  *output_count = inflater.Produced();
  // Only a full buffer lines up with the wrap-around of the next block.
  d->history = *output_count == kWindow ? kWindow : 0;
  return DecoderResult::Ok;
}

DecoderResult Reset(void* handle) {
  Decoder* d = Checked(handle);
  if (d == nullptr) return DecoderResult::BadHandle;
  d->history = 0;
  return DecoderResult::Ok;
}

DecoderResult Destroy(void* handle) {
  Decoder* d = Checked(handle);
  if (d == nullptr) return DecoderResult::BadHandle;
  d->marker = 0;
  d->io.free(d->io.user, d);
  return DecoderResult::Ok;
}

}  // namespace
}  // namespace mszip

const DecoderOps kMszipDecoder = {mszip::Create, mszip::Decompress, mszip::Reset, mszip::Destroy};
