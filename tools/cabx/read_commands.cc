// list, test and extract: the commands that read a cabinet set.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cabinet/dos_time.h"
#include "cabinet/posix/output_file.h"
#include "cabinet/stored_name.h"
#include "tools/cabx/commands.h"
#include "tools/cabx/progress.h"
#include "tools/cabx/set_reader.h"

namespace cabx {
namespace {

// Builds a fixed five-column text so that listed rows line up; bits with no column here are
// dropped. For example 0x21 sets the first and fourth places and gives "r--a-".
std::string Attributes(uint16_t a) {
  std::string s = "-----";
  if (a & 0x01) s[0] = 'r';
  if (a & 0x02) s[1] = 'h';
  if (a & 0x04) s[2] = 's';
  if (a & 0x20) s[3] = 'a';
  if (a & 0x40) s[4] = 'x';
  return s;
}

// Prints from the notification alone. Returning 0 tells the reader to skip the file, so no output
// is opened and OnFileDone is there only to complete the interface.
class Lister final : public SetVisitor {
 public:
  int OnFile(const CabNotification& f, std::string*) override {
    std::printf("%10u %s %s %s\n", unsigned(f.size), cab::FormatDosDateTime(f.date, f.time).c_str(),
                Attributes(f.attributes).c_str(), f.name);
    return 0;
  }
  bool OnFileDone(const CabNotification&, std::string*) override { return true; }
};

// Gives every file its own handle on /dev/null, so its data is unpacked and then dropped; damage
// shows up as a failed run, not here.
class Tester final : public SetVisitor {
 public:
  explicit Tester(ProgressLine* progress) : progress_(progress) {}
  int OnFile(const CabNotification&, std::string* why) override {
    int handle = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The handle must be above 0, because 0 would mean "skip this file" to the reader and the file
    // would go untested.
    if (handle > 0) return handle;
    *why = std::string("cannot open /dev/null: ") + std::strerror(errno);
    if (handle == 0) ::close(handle);
    return -1;
  }
  bool OnFileDone(const CabNotification& f, std::string*) override {
    ::close(f.handle);
    progress_->Interrupt();
    std::printf("%s: OK\n", f.name);
    // Flushed at once so that the line comes out before the next progress update, even when stdout
    // is buffered.
    std::fflush(stdout);
    return true;
  }

 private:
  ProgressLine* progress_;
};

// Writes each file under the folder through cab::OutputFile: folders are
// made as needed but never followed through a link, and a file or link at a
// file's name is replaced, never written through.
class Extractor final : public SetVisitor {
 public:
  explicit Extractor(std::string dir) : dir_(std::move(dir)) {}
  // Covers a run that stops inside a file: the reader does not call OnFileDone when the file's
  // writes failed, so output_ can still be open here.
  ~Extractor() override { cab::DiscardOutputFile(&output_); }

  // The name is checked before anything touches the disk, so a refused name leaves no folder
  // behind.
  int OnFile(const CabNotification& f, std::string* why) override {
    std::optional<std::string> relative = cab::StoredNameToPath(f.name);
    if (!relative) {
      *why = std::string("refusing the unsafe name '") + f.name + "'";
      return -1;
    }
    // Used only in messages, here and in OnFileDone; the file itself is created relative to the
    // folder handle.
    path_ = dir_ + *relative;
    int folder = cab::OpenFolderOf(dir_, *relative, true);
    if (folder < 0) {
      *why = "cannot create the folder of " + path_ + " (a link or a file is in the way?): " +
             std::strerror(errno);
      return -1;
    }
    // Only the last component goes to CreateOutputFile, since the handle already stands for the
    // folder: "a/b/c.txt" gives "c.txt".
    const size_t slash = relative->rfind('/');
    const std::string name = slash == std::string::npos ? *relative : relative->substr(slash + 1);
    if (!cab::CreateOutputFile(folder, name, &output_)) {
      *why = "cannot create " + path_ + ": " + std::strerror(errno);
      return -1;
    }
    // Reserving the file's space at once spares the file system growing it
    // block by block.
    if (f.size > 0) ::fallocate(output_.handle, FALLOC_FL_KEEP_SIZE, 0, off_t(f.size));
    return output_.handle;
  }

  bool OnFileDone(const CabNotification& f, std::string* why) override {
    if (!cab::FinishOutputFile(&output_, f.date, f.time, f.attributes)) {
      *why = "cannot write " + path_ + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }

 private:
  std::string dir_;
  std::string path_;
  cab::OutputFile output_;  // the file being written
};

// Runs the visitor over the set; with a progress line, shows on it the bytes
// written of the set's total.
int Run(const std::string& cabinet, SetVisitor& visitor, ProgressLine* progress = nullptr) {
  // The total costs an extra pass over the whole set, so it is taken only when the line is shown.
  // An unreadable set gives 0 here, and the real run below reports why.
  if (progress != nullptr && progress->shown()) progress->set_total(SetContentSize(cabinet));
  std::string why;
  const bool ok = ReadCabinetSet(cabinet, visitor, &why, progress);
  if (progress != nullptr) progress->Finish();
  if (ok) return 0;
  // Sends out the lines already printed before the error, which goes to the other stream.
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
  ProgressLine progress("test", 0);
  Tester tester(&progress);
  return Run(args[0], tester, &progress);
}

int ExtractCommand(const Args& args) {
  std::string cabinet;
  std::string dir = ".";
  for (size_t i = 0; i < args.size(); ++i) {
    // A "-d" with nothing after it fails both tests and ends in Usage, as does a second cabinet
    // name. When "-d" is repeated, the last one wins.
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
  // The error code is tested rather than the return value, which is also false when the folder
  // exists already.
  if (error) {
    std::fprintf(stderr, "cabx: cannot create folder %s: %s\n", dir.c_str(), error.message().c_str());
    return 1;
  }
  Extractor extractor(dir);
  ProgressLine progress("extract", 0);
  return Run(cabinet, extractor, &progress);
}

}  // namespace cabx
