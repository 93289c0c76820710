// The version resource of a PE file: DOS header, PE headers, the resource
// data directory, three levels of resource directory (type 16, the first
// name, the first language), and the VS_VERSIONINFO block it points to.
#include <cstring>

#include "platform/version/byte_reader.h"
#include "platform/version/file_formats.h"

namespace kv::version::internal {
namespace {

constexpr uint32_t kResourceTypeVersion = 16;
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kMaxSections = 96;

struct Section {
  uint32_t virtual_address;
  uint32_t virtual_size;
  uint32_t raw_size;
  uint32_t raw_offset;
};

class PeImage {
 public:
  explicit PeImage(std::string_view file) : file_(file) {}

  // Reads the headers and finds the resource directory.
  bool Load() {
    uint16_t magic = 0;
    uint32_t pe_offset = 0, signature = 0;
    if (!file_.U16(0, magic) || magic != 0x5A4D) return false;  // "MZ"
    if (!file_.U32(0x3C, pe_offset) || !file_.U32(pe_offset, signature) ||
        signature != 0x00004550) {  // "PE\0\0"
      return false;
    }
    uint64_t coff = uint64_t{pe_offset} + 4;
    uint16_t section_count = 0, optional_size = 0, optional_magic = 0;
    if (!file_.U16(coff + 2, section_count) || !file_.U16(coff + 16, optional_size)) return false;
    uint64_t optional = coff + 20;
    if (!file_.U16(optional, optional_magic)) return false;
    uint64_t directories = 0;
    if (optional_magic == 0x10B) {
      directories = 96;
    } else if (optional_magic == 0x20B) {
      directories = 112;
    } else {
      return false;
    }
    uint32_t directory_count = 0;
    if (!file_.U32(optional + directories - 4, directory_count) || directory_count < 3 ||
        directories + 3 * 8 > optional_size) {
      return false;
    }
    if (!file_.U32(optional + directories + 16, resource_rva_) || resource_rva_ == 0) return false;
    if (section_count > kMaxSections) return false;
    uint64_t table = optional + optional_size;
    for (uint16_t i = 0; i < section_count; ++i) {
      uint64_t at = table + uint64_t{i} * 40;
      Section s{};
      if (!file_.U32(at + 8, s.virtual_size) || !file_.U32(at + 12, s.virtual_address) ||
          !file_.U32(at + 16, s.raw_size) || !file_.U32(at + 20, s.raw_offset)) {
        return false;
      }
      sections_[section_used_++] = s;
    }
    return true;
  }

  // The file offset of `count` bytes at a relative virtual address, when they
  // lie within one section's raw data.
  std::optional<uint64_t> Map(uint64_t rva, uint64_t count) const {
    for (uint32_t i = 0; i < section_used_; ++i) {
      const Section& s = sections_[i];
      uint64_t extent = s.raw_size;
      if (s.virtual_size != 0 && s.virtual_size < extent) extent = s.virtual_size;
      if (rva >= s.virtual_address && rva - s.virtual_address <= extent &&
          count <= extent - (rva - s.virtual_address)) {
        uint64_t offset = s.raw_offset + (rva - s.virtual_address);
        if (file_.Has(offset, count)) return offset;
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // The data entry reached from the resource root through the version type
  // and the first entry of each lower level.
  std::optional<std::string_view> VersionBlock() const {
    std::optional<uint64_t> root = Map(resource_rva_, 16);
    if (!root) return std::nullopt;
    uint32_t entry = 0;
    if (!FindEntry(*root, kResourceTypeVersion, true, entry)) return std::nullopt;
    for (int level = 0; level < 2; ++level) {
      if (!(entry & kSubdirectoryBit)) return std::nullopt;
      std::optional<uint64_t> directory = Map(uint64_t{resource_rva_} + (entry & ~kSubdirectoryBit), 16);
      if (!directory || !FindEntry(*directory, 0, false, entry)) return std::nullopt;
    }
    if (entry & kSubdirectoryBit) return std::nullopt;
    std::optional<uint64_t> data_entry = Map(uint64_t{resource_rva_} + entry, 16);
    uint32_t data_rva = 0, data_size = 0;
    if (!data_entry || !file_.U32(*data_entry, data_rva) || !file_.U32(*data_entry + 4, data_size)) {
      return std::nullopt;
    }
    std::optional<uint64_t> data = Map(data_rva, data_size);
    if (!data) return std::nullopt;
    return file_.Slice(*data, data_size);
  }

 private:
  // In the directory at file offset `directory`, the entry with the given
  // numeric id (match_id) or the first entry of all (named ones included).
  bool FindEntry(uint64_t directory, uint32_t id, bool match_id, uint32_t& target) const {
    uint16_t named = 0, ids = 0;
    if (!file_.U16(directory + 12, named) || !file_.U16(directory + 14, ids)) return false;
    uint32_t count = uint32_t{named} + ids;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t name = 0;
      uint64_t at = directory + 16 + uint64_t{i} * 8;
      if (!file_.U32(at, name) || !file_.U32(at + 4, target)) return false;
      if (!match_id || (!(name & kSubdirectoryBit) && name == id)) return true;
    }
    return false;
  }

  ByteReader file_;
  uint32_t resource_rva_ = 0;
  Section sections_[kMaxSections]{};
  uint32_t section_used_ = 0;
};

// VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO"
// in UTF-16 with its terminator, padding to 32 bits, then the record.
std::optional<VersionResource> ParseVersionInfo(std::string_view block) {
  static constexpr char16_t kKey[] = u"VS_VERSION_INFO";
  constexpr uint64_t kKeyOffset = 6;
  constexpr uint64_t kValueOffset = 40;  // 6 + 32 rounded up to 4
  ByteReader reader(block);
  uint16_t length = 0, value_length = 0;
  if (!reader.U16(0, length) || !reader.U16(2, value_length) || length > block.size() ||
      length < kValueOffset) {
    return std::nullopt;
  }
  for (size_t i = 0; i < 16; ++i) {
    uint16_t c = 0;
    if (!reader.U16(kKeyOffset + 2 * i, c) || c != kKey[i]) return std::nullopt;
  }
  if (kValueOffset + value_length > length) return std::nullopt;
  VersionResource resource;
  if (value_length >= kFixedFileInfoSize) {
    if (std::optional<FixedFileInfo> fixed =
            DecodeFixedFileInfo(reader.Slice(kValueOffset, kFixedFileInfoSize))) {
      resource.has_fixed_info = true;
      resource.fixed = *fixed;
    }
  }
  return resource;
}

}  // namespace

std::optional<FixedFileInfo> DecodeFixedFileInfo(std::string_view record) {
  ByteReader reader(record);
  uint32_t words[13];
  for (size_t i = 0; i < 13; ++i) {
    if (!reader.U32(4 * i, words[i])) return std::nullopt;
  }
  if (words[0] != kFixedFileInfoSignature) return std::nullopt;
  FixedFileInfo info;
  static_assert(sizeof info == sizeof words);
  std::memcpy(&info, words, sizeof info);
  return info;
}

std::optional<VersionResource> ParsePeVersion(std::string_view file) {
  PeImage image(file);
  if (!image.Load()) return std::nullopt;
  std::optional<std::string_view> block = image.VersionBlock();
  if (!block) return std::nullopt;
  return ParseVersionInfo(*block);
}

}  // namespace kv::version::internal
