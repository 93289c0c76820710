/*
 * Assembles a cabinet in one growing byte vector, in file order: header, optional reserve sizes
 * and neighbour names, folder records, file records, then the data records of each folder. Offsets
 * not known yet go in as zero and are patched once the vector has reached the place they point to.
 * The block makers turn plain bytes into the contents of data records, stored or MSZIP. A layout
 * is written as given, so the caller decides whether its parts agree.
 */
#include "cabinet/testing/cab_builder.h"

#include <zlib.h>

#include "cabinet/byte_order.h"
#include "cabinet/checksum.h"

namespace cabtest {
namespace {

using cab::AppendLe16;
using cab::AppendLe32;

// Overwrites four bytes that are already there, so at + 4 must not pass the end of the vector.
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}
void PutString(std::vector<uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}
// out.size() is read before the byte is added, so it is that byte's own offset: a reserve starting
// at offset 40 holds 0x68, 0x69 and so on, wrapping at 256.
void PutReserve(std::vector<uint8_t>& out, size_t size) {
  for (size_t i = 0; i < size; ++i) out.push_back(uint8_t(0x40 + out.size()));
}

}  // namespace

std::vector<uint8_t> BuildCabinet(const CabLayout& layout) {
  uint16_t flags = (layout.previous ? 1 : 0) | (layout.next ? 2 : 0) | (layout.reserve ? 4 : 0);
  std::vector<uint8_t> out = {'M', 'S', 'C', 'F'};
  AppendLe32(out, 0);
  AppendLe32(out, 0);  // cbCabinet, set at the end
  AppendLe32(out, 0);
  AppendLe32(out, 0);  // coffFiles, set below
  AppendLe32(out, 0);
  AppendLe16(out, layout.version);
  AppendLe16(out, uint16_t(layout.folders.size()));
  AppendLe16(out, uint16_t(layout.files.size()));
  AppendLe16(out, flags);
  AppendLe16(out, layout.set_id);
  AppendLe16(out, layout.index);
  if (layout.reserve) {
    AppendLe16(out, layout.header_reserve);
    out.push_back(layout.folder_reserve);
    out.push_back(layout.data_reserve);
    PutReserve(out, layout.header_reserve);
  }
  if (layout.previous) {
    PutString(out, layout.previous->first);
    PutString(out, layout.previous->second);
  }
  if (layout.next) {
    PutString(out, layout.next->first);
    PutString(out, layout.next->second);
  }
  // Where each folder record starts; its data offset is known only after the file records and the
  // data of earlier folders.
  std::vector<size_t> folder_at;
  for (const FolderLayout& f : layout.folders) {
    folder_at.push_back(out.size());
    AppendLe32(out, 0);  // coffCabStart, set below
    AppendLe16(out, uint16_t(f.blocks.size()));
    AppendLe16(out, f.type);
    PutReserve(out, layout.folder_reserve);
  }
  // Offset 16 follows the 4-byte signature and three 32-bit fields.
  Set32(out, 16, uint32_t(out.size()));
  for (const FileLayout& f : layout.files) {
    AppendLe32(out, f.size);
    AppendLe32(out, f.offset);
    AppendLe16(out, f.folder);
    AppendLe16(out, f.date);
    AppendLe16(out, f.time);
    AppendLe16(out, f.attributes);
    PutString(out, f.name);
  }
  for (size_t i = 0; i < layout.folders.size(); ++i) {
    Set32(out, folder_at[i], uint32_t(out.size()));
    for (const BlockLayout& b : layout.folders[i].blocks) {
      size_t record = out.size();
      AppendLe32(out, 0);
      AppendLe16(out, uint16_t(b.data.size()));
      AppendLe16(out, b.uncompressed);
      PutReserve(out, layout.data_reserve);
      if (b.sum != BlockLayout::Sum::kNone) {
        // The sum runs over the data, then, seeded with that result, over the record from its size
        // fields on. The checksum field itself stays out; with a 4-byte reserve the second part is
        // 8 bytes.
        uint32_t sum = cab::Checksum(b.data.data(), b.data.size(), 0);
        sum = cab::Checksum(out.data() + record + 4, out.size() - record - 4, sum);
        Set32(out, record, b.sum == BlockLayout::Sum::kWrong ? sum ^ 0x100 : sum);
      }
      out.insert(out.end(), b.data.begin(), b.data.end());
    }
  }
  Set32(out, 8, uint32_t(out.size()));
  return out;
}

// 70000 bytes in blocks of 32768 give 32768, 32768 and 4464. block must not be 0, or the loop
// would not advance, and must fit 16 bits.
std::vector<BlockLayout> StoredBlocks(std::span<const uint8_t> data, size_t block) {
  std::vector<BlockLayout> blocks;
  for (size_t at = 0; at < data.size(); at += block) {
    size_t n = std::min(block, data.size() - at);
    blocks.push_back({{data.begin() + long(at), data.begin() + long(at + n)}, uint16_t(n)});
  }
  return blocks;
}

std::vector<uint8_t> TestData(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"cabinet ", "folder ", "block ", "history ", "deflate ",
                                       "\r\n", "0123456789 ", "update "};
  std::vector<uint8_t> out;
  out.reserve(size);
  // The 1 added keeps seed 0 from starting the xorshift at zero, a state it cannot leave.
  uint32_t x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    if (x % 5 == 0) {
      out.push_back(uint8_t(x >> 8));
    } else {
      for (const char* w = kWords[x % 8]; *w != 0 && out.size() < size; ++w) out.push_back(uint8_t(*w));
    }
  }
  return out;
}

std::vector<BlockLayout> MszipBlocks(std::span<const uint8_t> data) {
  std::vector<BlockLayout> blocks;
  z_stream z{};
  // Negative window bits select raw deflate with a 32 KB window, without zlib header or trailer.
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  for (size_t at = 0; at < data.size(); at += 32768) {
    size_t n = std::min<size_t>(32768, data.size() - at);
    deflateReset(&z);
    // The reset forgot the history, so the previous 32768 plain bytes are put back as dictionary.
    // Blocks before the last are full, so that many bytes exist.
    if (at != 0) deflateSetDictionary(&z, data.data() + at - 32768, 32768);
    // deflateBound leaves room for the whole block, so one Z_FINISH call completes it.
    std::vector<uint8_t> packed(2 + deflateBound(&z, uLong(n)));
    packed[0] = 'C';
    packed[1] = 'K';
    z.next_in = const_cast<Bytef*>(data.data() + at);
    z.avail_in = uInt(n);
    z.next_out = packed.data() + 2;
    z.avail_out = uInt(packed.size() - 2);
    deflate(&z, Z_FINISH);
    packed.resize(packed.size() - z.avail_out);
    blocks.push_back({std::move(packed), uint16_t(n)});
  }
  deflateEnd(&z);
  return blocks;
}

}  // namespace cabtest
