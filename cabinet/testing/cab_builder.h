// Writes cabinets in memory, including layouts a cabinet writer never makes:
// reserves in header, folder and data records, previous and next names,
// wrong checksums, other versions, any compression type, blocks split across
// cabinets. For tests and fuzzing seeds. Thread-safe: no state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cabtest {

struct BlockLayout {
  std::vector<uint8_t> data;  // the compressed bytes
  uint16_t uncompressed;      // cbUncomp; 0 for the first part of a split block
  enum class Sum { kRight, kNone, kWrong } sum = Sum::kRight;
};

struct FolderLayout {
  uint16_t type = 0;
  std::vector<BlockLayout> blocks;
};

struct FileLayout {
  std::string name;
  uint32_t size;
  uint32_t offset;  // uoffFolderStart
  uint16_t folder;  // iFolder, or 0xFFFD, 0xFFFE, 0xFFFF
  uint16_t date = 0x5A21;
  uint16_t time = 0x6000;
  uint16_t attributes = 0x20;
};

struct CabLayout {
  uint16_t version = 0x0103;
  uint16_t set_id = 0x1234;
  uint16_t index = 0;
  bool reserve = false;  // writes the reserve sizes below
  uint16_t header_reserve = 0;
  uint8_t folder_reserve = 0;
  uint8_t data_reserve = 0;
  std::optional<std::pair<std::string, std::string>> previous;  // cabinet, disk
  std::optional<std::pair<std::string, std::string>> next;
  std::vector<FolderLayout> folders;
  std::vector<FileLayout> files;
};

// The cabinet's bytes. Reserve areas are filled with their offset's low byte
// plus 0x40 so that tests can recognise them.
std::vector<uint8_t> BuildCabinet(const CabLayout& layout);

// Stored blocks of at most `block` bytes holding `data`.
std::vector<BlockLayout> StoredBlocks(std::span<const uint8_t> data, size_t block = 32768);

// Deterministic test data: a mix of text-like runs and noise.
std::vector<uint8_t> TestData(size_t size, uint32_t seed);

// MSZIP blocks ("CK" + deflate, history kept) of `data` made with zlib.
std::vector<BlockLayout> MszipBlocks(std::span<const uint8_t> data);

}  // namespace cabtest
