/*
 * Checks the version readers against a PE file built in memory and against a real shared library
 * at KV_NOTE_FIXTURE. MakePe lays out the smallest chain of headers and resource directories that
 * the PE parser follows, and the tests then cut it short or change single bytes. Damaged input
 * must give no version or at least no record with a wrong signature. The ELF test also compares
 * the note with the version constants of the build.
 */
#include "platform/version/version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace kv::version {
namespace {

void Put16(std::string& b, size_t at, uint16_t v) {
  // Grows the buffer with zeros when needed, so MakePe can write past the end and leave gaps
  // unset.
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// A minimal PE32 file: one section ".rsrc" holding a version resource whose
// fixed record has the given file version; value_length 52 or 0.
std::string MakePe(uint32_t version_ms, uint32_t version_ls, uint16_t value_length = 52) {
  std::string b(0x200, '\0');
  Put16(b, 0, 0x5A4D);
  Put32(b, 0x3C, 0x40);
  Put32(b, 0x40, 0x00004550);
  Put16(b, 0x44, 0x14C);    // machine
  Put16(b, 0x46, 1);        // sections
  // 96 bytes before the data directories plus 16 directories of 8 bytes.
  Put16(b, 0x54, 224);      // optional header size
  Put16(b, 0x58, 0x10B);    // PE32
  Put32(b, 0x58 + 92, 16);  // data directories
  // The resource directory is the third one: 96 + 2 * 8 = 112.
  Put32(b, 0x58 + 112, 0x1000);  // resource directory
  Put32(b, 0x58 + 116, 0x100);
  const size_t section = 0x58 + 224;
  b.replace(section, 5, ".rsrc");
  // The section's data starts here in the file and at 0x1000 in memory, so address 0x1058 maps to
  // offset 0x258.
  const size_t rsrc = 0x200;
  Put16(b, rsrc + 14, 1);                            // one id entry
  Put32(b, rsrc + 16, 16);                           // type 16
  // The high bit marks a subdirectory and the rest is its offset from the resource root. Each
  // level takes a 16-byte header and one 8-byte entry, so the levels start at 0, 0x18 and 0x30,
  // and the data entry at 0x48.
  Put32(b, rsrc + 20, 0x80000000u | 0x18);
  Put16(b, rsrc + 0x18 + 14, 1);
  Put32(b, rsrc + 0x18 + 16, 1);                     // name 1
  Put32(b, rsrc + 0x18 + 20, 0x80000000u | 0x30);
  Put16(b, rsrc + 0x30 + 14, 1);
  Put32(b, rsrc + 0x30 + 16, 0x411);                 // language
  // No high bit here: this entry leads to the data entry, not to another directory.
  Put32(b, rsrc + 0x30 + 20, 0x48);
  const size_t block = rsrc + 0x58;
  const uint16_t length = static_cast<uint16_t>(40 + value_length);
  // Unlike the directory offsets, this is an address relative to the image, hence the added
  // 0x1000.
  Put32(b, rsrc + 0x48, 0x1000 + 0x58);              // data entry
  Put32(b, rsrc + 0x4C, length);
  Put16(b, block, length);
  Put16(b, block + 2, value_length);
  const char16_t key[] = u"VS_VERSION_INFO";
  for (size_t i = 0; i < 16; ++i) Put16(b, block + 6 + 2 * i, key[i]);
  Put32(b, block + 40, kFixedFileInfoSignature);
  Put32(b, block + 44, 0x10000);
  Put32(b, block + 48, version_ms);
  Put32(b, block + 52, version_ls);
  // Writing a zero still matters, because it extends the buffer to block + 92, the full 40 + 52
  // bytes.
  Put32(b, block + 40 + 48, 0);  // the last field: the record ends here
  // Taken after the last write that grows the buffer; the section header writes below stay inside
  // the first 0x200 bytes.
  const uint32_t raw_size = static_cast<uint32_t>(b.size() - rsrc);
  Put32(b, section + 8, raw_size);   // virtual size
  Put32(b, section + 12, 0x1000);
  Put32(b, section + 16, raw_size);
  Put32(b, section + 20, rsrc);
  return b;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(VersionTest, ReadsTheFixedRecordOfAPeFile) {
  std::optional<VersionResource> v = ParseVersionResource(MakePe(0x00000000, 0x0004000A));
  ASSERT_TRUE(v.has_value());
  ASSERT_TRUE(v->has_fixed_info);
  EXPECT_EQ(v->fixed.dwSignature, kFixedFileInfoSignature);
  EXPECT_EQ(v->fixed.dwFileVersionMS, 0u);
  EXPECT_EQ(v->fixed.dwFileVersionLS, 0x0004000Au);

  // With a value length of 0 the record's bytes still follow in the file, but the parser must not
  // take them for a record.
  std::optional<VersionResource> empty = ParseVersionResource(MakePe(1, 2, 0));
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->has_fixed_info);
  EXPECT_EQ(empty->fixed.dwFileVersionMS, 0u);
}

TEST(VersionTest, DamagedPeFilesHaveNoVersion) {
  const std::string pe = MakePe(0x00010000, 0x00170004);
  // The record ends at the file's last byte, so a cut of even one byte must lose the version.
  for (size_t length = 0; length < pe.size(); ++length) {
    EXPECT_FALSE(ParseVersionResource(std::string_view(pe).substr(0, length)).has_value())
        << "truncated to " << length;
  }
  // Every byte set to 0xFF in turn: whatever it reads, it stays in bounds.
  for (size_t at = 0; at < pe.size(); ++at) {
    std::string damaged = pe;
    damaged[at] = '\xFF';
    std::optional<VersionResource> v = ParseVersionResource(damaged);
    if (v && v->has_fixed_info) {
      EXPECT_EQ(v->fixed.dwSignature, kFixedFileInfoSignature);
    }
  }
  std::string bad_key = pe;
  // Turns the first letter of the key, the V at block + 6, into an X.
  bad_key[0x200 + 0x58 + 6] = 'X';
  EXPECT_FALSE(ParseVersionResource(bad_key).has_value());
}

TEST(VersionTest, ReadsTheNoteOfOurSharedLibraries) {
  std::optional<VersionResource> v = ReadVersionResource(KV_NOTE_FIXTURE);
  ASSERT_TRUE(v.has_value());
  ASSERT_TRUE(v->has_fixed_info);
  EXPECT_EQ(v->fixed.dwFileVersionMS, KV_PROJECT_VERSION_MS);
  EXPECT_EQ(v->fixed.dwFileVersionLS, KV_PROJECT_VERSION_LS);
  EXPECT_EQ(v->fixed.dwProductVersionMS, KV_PROJECT_VERSION_MS);
  EXPECT_EQ(v->fixed.dwFileType, 2u);

  const std::string elf = ReadFile(KV_NOTE_FIXTURE);
  // A file that could not be read comes back empty, and the loop below would then pass without
  // checking anything.
  ASSERT_GT(elf.size(), 64u);
  for (size_t length = 0; length < elf.size(); length += 7) {
    std::optional<VersionResource> part = ParseVersionResource(std::string_view(elf).substr(0, length));
    // A cut file may or may not still yield its note, but a version that is found must be the
    // right one.
    if (part) {
      EXPECT_EQ(part->fixed.dwFileVersionMS, KV_PROJECT_VERSION_MS);
    }
  }
}

TEST(VersionTest, FilesWithoutAVersionResource) {
  EXPECT_FALSE(ReadVersionResource("/proc/self/exe").has_value()) << "an ELF file without the note";
  EXPECT_FALSE(ReadVersionResource("/nonexistent/DEZERUON.dll").has_value());
  EXPECT_FALSE(ParseVersionResource("").has_value());
  // Long enough to pass the 16-byte minimum, so it is the magic number check that turns it away.
  EXPECT_FALSE(ParseVersionResource("plain text, not a program").has_value());
}

}  // namespace
}  // namespace kv::version
