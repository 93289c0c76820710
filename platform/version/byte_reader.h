// Bounds-checked little-endian reads from a byte buffer, for the file
// parsers of this folder. Every read reports whether the bytes were there.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::version::internal {

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  size_t size() const { return bytes_.size(); }

  bool Has(uint64_t offset, uint64_t count) const {
    // Subtracts instead of adding offset and count, since their sum could wrap around in 64 bits.
    // With 10 bytes, offset 8 and count 2 pass because 2 <= 10 - 8; offset 10 passes only with
    // count 0.
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  bool U16(uint64_t offset, uint16_t& out) const {
    if (!Has(offset, 2)) return false;
    out = static_cast<uint16_t>(Byte(offset) | Byte(offset + 1) << 8);
    return true;
  }
  bool U32(uint64_t offset, uint32_t& out) const {
    if (!Has(offset, 4)) return false;
    out = static_cast<uint32_t>(Byte(offset)) | static_cast<uint32_t>(Byte(offset + 1)) << 8 |
          static_cast<uint32_t>(Byte(offset + 2)) << 16 |
          static_cast<uint32_t>(Byte(offset + 3)) << 24;
    return true;
  }
  bool U64(uint64_t offset, uint64_t& out) const {
    uint32_t low = 0, high = 0;
    // If either half is missing, out keeps its old value.
    if (!U32(offset, low) || !U32(offset + 4, high)) return false;
    out = static_cast<uint64_t>(high) << 32 | low;
    return true;
  }
  std::string_view Slice(uint64_t offset, uint64_t count) const {
    // An empty result means either a failed check or a count of 0; callers that must tell them
    // apart ask Has first.
    return Has(offset, count) ? bytes_.substr(offset, count) : std::string_view();
  }

 private:
  // Going through uint8_t keeps bytes from 0x80 up from being sign-extended where char is signed.
  // The caller has checked the offset.
  uint32_t Byte(uint64_t offset) const { return static_cast<uint8_t>(bytes_[offset]); }
  std::string_view bytes_;
};

}  // namespace kv::version::internal
