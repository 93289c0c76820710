// list, test and extract: the commands that read a cabinet set.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/cabx/commands.h"
#include "tools/cabx/dos_time.h"
#include "tools/cabx/posix_io.h"
#include "tools/cabx/safe_path.h"
#include "tools/cabx/set_reader.h"

namespace cabx {
namespace {

constexpr uint16_t kReadOnly = 0x01;

// Each attribute bit has a letter at a fixed place, so 0x21 gives "r--a-".
std::string Attributes(uint16_t a) {
  std::string s = "-----";
  if (a & 0x01) s[0] = 'r';
  if (a & 0x02) s[1] = 'h';
  if (a & 0x04) s[2] = 's';
  if (a & 0x20) s[3] = 'a';
  if (a & 0x40) s[4] = 'x';
  return s;
}

// Prints a line per file and returns 0 instead of a handle, so its OnFileDone has nothing to
// close.
class Lister final : public SetVisitor {
 public:
  int OnFile(const CabNotification& f, std::string*) override {
    std::printf("%10u %s %s %s\n", unsigned(f.value), FormatDos(f.date, f.time).c_str(),
                Attributes(f.attributes).c_str(), f.text1);
    return 0;
  }
  bool OnFileDone(const CabNotification&, std::string*) override { return true; }
};

// Gives each file a write handle on /dev/null, so that its data can be unpacked without being
// kept.
class Tester final : public SetVisitor {
 public:
  int OnFile(const CabNotification&, std::string* why) override {
    int handle = PosixOpen("/dev/null", O_WRONLY, 0);
    // Lister answers 0 for a file it opens nothing for, so descriptor 0, possible when standard
    // input is closed, cannot serve as a handle and is closed again.
    if (handle > 0) return handle;
    *why = std::string("cannot open /dev/null: ") + std::strerror(errno);
    if (handle == 0) PosixClose(handle);
    return -1;
  }
  bool OnFileDone(const CabNotification& f, std::string*) override {
    PosixClose(f.handle);
    std::printf("%s: OK\n", f.text1);
    return true;
  }
};

// Makes every folder of `relative` under `base`.
bool MakeParents(const std::string& base, const std::string& relative, std::string* why) {
  // Goes from the outermost folder inwards: for a/b/c it makes a, then a/b. The last part is the
  // file's own name and is left out.
  for (size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', slash + 1)) {
    std::string dir = base + relative.substr(0, slash);
    // A folder shared with an earlier file already exists, so EEXIST is no error.
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
      *why = "cannot create folder " + dir + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Creates the file in OnFile and completes it in OnFileDone. path_ carries the name between them,
// so each file must be done before the next one begins.
class Extractor final : public SetVisitor {
 public:
  explicit Extractor(std::string dir) : dir_(std::move(dir)) {}

  int OnFile(const CabNotification& f, std::string* why) override {
    // Checked before anything is created; the paths used below are built from this relative form,
    // not from the stored name.
    std::optional<std::string> relative = SafeRelativePath(f.text1);
    if (!relative) {
      *why = std::string("refusing the unsafe name '") + f.text1 + "'";
      return -1;
    }
    if (!MakeParents(dir_, *relative, why)) return -1;
    path_ = dir_ + *relative;
    int handle = PosixOpen(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (handle <= 0) {
      *why = "cannot create " + path_ + ": " + std::strerror(errno);
      if (handle == 0) PosixClose(handle);
      return -1;
    }
    // Reserving the file's space at once spares the file system growing it
    // block by block.
    if (f.value > 0) ::fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, off_t(uint32_t(f.value)));
    return handle;
  }

  bool OnFileDone(const CabNotification& f, std::string* why) override {
    // A delayed write error can surface at close. Closing comes before the times are set, so that
    // no later write through this handle changes them.
    if (PosixClose(f.handle) != 0) {
      *why = "cannot write " + path_ + ": " + std::strerror(errno);
      return false;
    }
    time_t t = FromDos(f.date, f.time);
    // An invalid stamp leaves the file with its time of extraction.
    if (t != -1) {
      struct timespec times[2] = {{t, 0}, {t, 0}};
      ::utimensat(AT_FDCWD, path_.c_str(), times, 0);
    }
    if (f.attributes & kReadOnly) ::chmod(path_.c_str(), 0444);
    return true;
  }

 private:
  // Must end in '/', since names are appended to it directly.
  std::string dir_;
  std::string path_;
};

int Run(const std::string& cabinet, SetVisitor& visitor) {
  std::string why;
  if (ReadCabinetSet(cabinet, visitor, &why)) return 0;
  // Lines already printed should come out before the error when both streams go to the same place.
  std::fflush(stdout);
  std::fprintf(stderr, "cabx: %s\n", why.c_str());
  return 1;
}

}  // namespace

int ListCommand(const Args& args) {
  if (args.size() != 1) return Usage();
  Lister lister;
  return Run(args[0], lister);
}

int TestCommand(const Args& args) {
  if (args.size() != 1) return Usage();
  Tester tester;
  return Run(args[0], tester);
}

int ExtractCommand(const Args& args) {
  std::string cabinet;
  std::string dir = ".";
  for (size_t i = 0; i < args.size(); ++i) {
    // A -d without a value after it falls through to the usage text, as does a second cabinet
    // name.
    if (args[i] == "-d" && i + 1 < args.size()) {
      dir = args[++i];
    } else if (cabinet.empty() && !args[i].empty() && args[i][0] != '-') {
      cabinet = args[i];
    } else {
      return Usage();
    }
  }
  if (cabinet.empty()) return Usage();
  if (dir.back() != '/') dir += '/';
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "cabx: cannot create folder %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  Extractor extractor(dir);
  return Run(cabinet, extractor);
}

}  // namespace cabx
