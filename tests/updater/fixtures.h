// Small fixtures for the updater's tests: a stored cabinet writer, a PE file
// with a version resource, a temporary folder and file helpers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kv::updater::testing {

struct CabFile {
  std::string name;  // as stored
  std::string data;
  uint16_t date = 0x5A21;  // 2025-01-01
  uint16_t time = 0x6000;  // 12:00:00
  uint16_t attributes = 0x20;
};

// A one-folder cabinet of stored (uncompressed) data; no folder when empty.
std::string MakeStoredCabinet(const std::vector<CabFile>& files);

// A PE file whose version resource gives the file version ms.ls.
std::string MakePeWithVersion(uint32_t ms, uint32_t ls);

// A fresh folder under /tmp (ending with '/'), removed with its contents
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs bin_dir + "PackSetup" with the console interface, the registry file
// `registry` and the platform libraries from lib_dir, after the shell words
// `prefix` (a wrapper such as "unshare -m"); its standard output, and its
// exit status in *exit_code (-1 when it did not exit).
std::string RunPackSetup(const std::string& bin_dir, const std::string& registry, const std::string& lib_dir,
                         const std::string& prefix, int* exit_code);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Every entry under folder (relative path -> contents, "<dir>" or
// "<link>"), to check that a folder was left as it was.
std::map<std::string, std::string> Snapshot(const std::string& folder);

}  // namespace kv::updater::testing
