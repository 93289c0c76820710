// The version note of a little-endian ELF file: every SHT_NOTE section is
// searched for a note of owner "KvVersion" and type 1 whose descriptor is
// the 52-byte fixed file information record.
#include "platform/version/byte_reader.h"
#include "platform/version/file_formats.h"

namespace kv::version::internal {
namespace {

constexpr uint32_t kSectionTypeNote = 7;
constexpr uint32_t kNoteTypeVersion = 1;
// The length is given because the name size in a note counts the terminator: 9 letters and a null
// make 10. Without it the view would stop before the null and never match.
constexpr std::string_view kNoteOwner("KvVersion\0", 10);

// Rounds up to a multiple of 4: 10 becomes 12, and 12 stays 12.
uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

std::optional<VersionResource> FindNote(const ByteReader& file, uint64_t offset, uint64_t size) {
  if (!file.Has(offset, size)) return std::nullopt;
  ByteReader notes(file.Slice(offset, size));
  uint64_t at = 0;
  // Each round moves on by at least the 12 header bytes, so the loop ends. A note with a 10-byte
  // name and a 52-byte descriptor has its descriptor at 12 + 12 = 24 and the next note at 76.
  while (notes.Has(at, 12)) {
    uint32_t name_size = 0, desc_size = 0, type = 0;
    notes.U32(at, name_size);
    notes.U32(at + 4, desc_size);
    notes.U32(at + 8, type);
    uint64_t name_at = at + 12;
    uint64_t desc_at = name_at + Align4(name_size);
    if (!notes.Has(name_at, name_size) || !notes.Has(desc_at, desc_size)) return std::nullopt;
    if (type == kNoteTypeVersion && notes.Slice(name_at, name_size) == kNoteOwner) {
      // Ends the search of this section only; ParseElfVersion goes on with the next one.
      if (desc_size != kFixedFileInfoSize) return std::nullopt;
      VersionResource resource;
      if (std::optional<FixedFileInfo> fixed = DecodeFixedFileInfo(notes.Slice(desc_at, desc_size))) {
        resource.has_fixed_info = true;
        resource.fixed = *fixed;
      }
      return resource;
    }
    at = desc_at + Align4(desc_size);
  }
  return std::nullopt;
}

}  // namespace

std::optional<VersionResource> ParseElfVersion(std::string_view bytes) {
  ByteReader file(bytes);
  // The literal is split because \x would take the E of ELF as a further hex digit.
  if (bytes.size() < 16 || bytes.substr(0, 4) != "\x7F" "ELF" || bytes[5] != 1) return std::nullopt;
  const bool wide = bytes[4] == 2;
  if (!wide && bytes[4] != 1) return std::nullopt;
  uint64_t table = 0;
  uint16_t entry_size = 0, count = 0;
  if (wide) {
    if (!file.U64(0x28, table) || !file.U16(0x3A, entry_size) || !file.U16(0x3C, count)) {
      return std::nullopt;
    }
  } else {
    uint32_t table32 = 0;
    if (!file.U32(0x20, table32) || !file.U16(0x2E, entry_size) || !file.U16(0x30, count)) {
      return std::nullopt;
    }
    table = table32;
  }
  // An entry must at least reach past the fields read below, which end at 0x28 in the 64-bit
  // layout. Larger entries are accepted, since the loop steps by the file's own entry_size.
  if (entry_size < (wide ? 0x28 : 0x1C)) return std::nullopt;
  for (uint16_t i = 0; i < count; ++i) {
    uint64_t header = table + uint64_t{i} * entry_size;
    uint32_t type = 0;
    uint64_t offset = 0, size = 0;
    // The type sits at offset 4 in both layouts. A header that runs past the end of the file ends
    // the whole search.
    if (!file.U32(header + 4, type)) return std::nullopt;
    if (type != kSectionTypeNote) continue;
    if (wide) {
      if (!file.U64(header + 0x18, offset) || !file.U64(header + 0x20, size)) return std::nullopt;
    } else {
      uint32_t offset32 = 0, size32 = 0;
      if (!file.U32(header + 0x10, offset32) || !file.U32(header + 0x14, size32)) return std::nullopt;
      offset = offset32;
      size = size32;
    }
    if (std::optional<VersionResource> found = FindNote(file, offset, size)) return found;
  }
  return std::nullopt;
}

}  // namespace kv::version::internal
