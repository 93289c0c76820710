#include "tests/updater/fixtures.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kv::updater::testing {
namespace {

// Writes little-endian and grows the string with zero bytes when the field lies past its end, so
// builders may write beyond what they have reserved.
void Put16(std::string& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

}  // namespace

std::string MakeStoredCabinet(const std::vector<CabFile>& files) {
  std::string folder_data;
  for (const CabFile& file : files) folder_data += file.data;
  // Rounds up to blocks of 32768 bytes: 32768 bytes give 1 block, 32769 give 2. Files that are all
  // empty give a folder with 0 blocks.
  const size_t block_count = files.empty() ? 0 : (folder_data.size() + 32767) / 32768;
  const uint32_t folder_count = files.empty() ? 0 : 1;
  std::string cab(36, '\0');
  cab.replace(0, 4, "MSCF");
  Put16(cab, 24, 0x0103);
  Put16(cab, 26, folder_count);
  Put16(cab, 28, static_cast<uint32_t>(files.size()));
  Put16(cab, 32, 0x1234);
  const size_t folder_at = cab.size();
  cab.resize(cab.size() + 8 * folder_count);
  // The file entries start right after the folder entry: at 36 + 8 = 44, or at 36 when there is no
  // folder.
  Put32(cab, 16, static_cast<uint32_t>(cab.size()));  // coffFiles
  uint32_t offset = 0;
  for (const CabFile& file : files) {
    size_t at = cab.size();
    cab.resize(at + 16);
    Put32(cab, at, static_cast<uint32_t>(file.data.size()));
    // The position within the folder's joined data, not within the cabinet: files of 5 and 3 bytes
    // get 0 and 5.
    Put32(cab, at + 4, offset);
    Put16(cab, at + 8, 0);
    Put16(cab, at + 10, file.date);
    Put16(cab, at + 12, file.time);
    Put16(cab, at + 14, file.attributes);
    cab += file.name;
    cab.push_back('\0');
    offset += static_cast<uint32_t>(file.data.size());
  }
  if (folder_count != 0) {
    // The names vary in length, so the start of the data is known only now and is patched into the
    // folder entry reserved earlier.
    Put32(cab, folder_at, static_cast<uint32_t>(cab.size()));
    Put16(cab, folder_at + 4, static_cast<uint32_t>(block_count));
    Put16(cab, folder_at + 6, 0);  // stored
  }
  for (size_t i = 0; i < block_count; ++i) {
    std::string block = folder_data.substr(i * 32768, 32768);
    size_t at = cab.size();
    // The first four bytes, the checksum, stay zero, which in a cabinet means that none was
    // supplied.
    cab.resize(at + 8);
    Put16(cab, at + 4, static_cast<uint32_t>(block.size()));
    Put16(cab, at + 6, static_cast<uint32_t>(block.size()));
    cab += block;
  }
  Put32(cab, 8, static_cast<uint32_t>(cab.size()));
  return cab;
}

std::string MakePeWithVersion(uint32_t ms, uint32_t ls) {
  std::string b(0x200, '\0');
  Put16(b, 0, 0x5A4D);
  Put32(b, 0x3C, 0x40);
  Put32(b, 0x40, 0x00004550);
  Put16(b, 0x46, 1);             // one section
  Put16(b, 0x54, 224);           // optional header size
  Put16(b, 0x58, 0x10B);         // PE32
  Put32(b, 0x58 + 92, 16);       // data directories
  Put32(b, 0x58 + 112, 0x1000);  // resources
  const size_t section = 0x58 + 224, rsrc = 0x200, block = rsrc + 0x58;
  Put16(b, rsrc + 14, 1);
  Put32(b, rsrc + 16, 16);
  // The high bit marks a subdirectory and the rest is its offset from rsrc, so this leads to 0x18.
  // The three levels are type 16, id 1 and language 0x411.
  Put32(b, rsrc + 20, 0x80000018u);
  Put16(b, rsrc + 0x18 + 14, 1);
  Put32(b, rsrc + 0x18 + 16, 1);
  Put32(b, rsrc + 0x18 + 20, 0x80000030u);
  Put16(b, rsrc + 0x30 + 14, 1);
  Put32(b, rsrc + 0x30 + 16, 0x411);
  Put32(b, rsrc + 0x30 + 20, 0x48);
  // The data entry holds an address in the loaded image, not a file offset: section address 0x1000
  // plus 0x58, which is where block lies.
  Put32(b, rsrc + 0x48, 0x1058);
  Put32(b, rsrc + 0x4C, 92);
  Put16(b, block, 92);
  Put16(b, block + 2, 52);
  const char16_t key[] = u"VS_VERSION_INFO";
  // Copies 15 characters and the terminator, 32 bytes from offset 6 to 38; the fixed part then
  // starts at the next multiple of four, 40.
  for (size_t i = 0; i < 16; ++i) Put16(b, block + 6 + 2 * i, key[i]);
  Put32(b, block + 40, 0xFEEF04BD);
  Put32(b, block + 48, ms);
  Put32(b, block + 52, ls);
  // Writing the last field, though zero, stretches the string to the full 92 bytes, so that raw
  // below covers the whole block.
  Put32(b, block + 88, 0);
  const uint32_t raw = static_cast<uint32_t>(b.size() - rsrc);
  Put32(b, section + 8, raw);
  Put32(b, section + 12, 0x1000);
  Put32(b, section + 16, raw);
  Put32(b, section + 20, rsrc);
  return b;
}

TempDir::TempDir() {
  char pattern[] = "/tmp/kv_updater_testXXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = std::string(pattern) + "/";
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only files and folders are made writable first.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    // chmod follows links, so a link is skipped to leave its target's mode alone. A folder is
    // changed before the iterator descends into it.
    if (!entry.is_symlink()) chmod(entry.path().c_str(), 0755);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string RunPackSetup(const std::string& bin_dir, const std::string& registry, const std::string& lib_dir,
                         const std::string& prefix, int* exit_code) {
  const std::string command = "KV_UI=console KV_REGISTRY='" + registry + "' LD_LIBRARY_PATH='" + lib_dir + "' " +
                              prefix + " '" + bin_dir + "PackSetup' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  if (pipe == nullptr) {
    *exit_code = -1;
    return output;
  }
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string relative = entry.path().string().substr(folder.size());
    // Links are tested first because is_directory follows them and would record a link to a folder
    // as a folder.
    if (entry.is_symlink()) {
      entries[relative] = "<link>";
    } else if (entry.is_directory()) {
      entries[relative] = "<dir>";
    } else {
      struct stat info;
      stat(entry.path().c_str(), &info);
      entries[relative] = ReadFile(entry.path()) + "|mode " + std::to_string(info.st_mode & 0777) +
                          "|mtime " + std::to_string(info.st_mtime);
    }
  }
  return entries;
}

}  // namespace kv::updater::testing
