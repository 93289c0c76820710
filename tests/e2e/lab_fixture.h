// A lab for tests: sample media in a fresh temporary folder, a real media
// server (MiniDLNA, Gerbera or Rygel) in a network namespace of the test's
// own and a client namespace beside it (scripts/lab/lab does the work). Everything is removed again when
// the Lab is destroyed. Needs root; LabUnavailableReason says why not.
//
// Not thread-safe: one thread drives a Lab.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kv::lab {

// The media server programs a lab can run.
enum class ServerKind { kMiniDlna, kGerbera, kRygel };
// "minidlna", "gerbera", "rygel": the lab script's names.
const char* ServerKindName(ServerKind kind);

// Empty when labs with that server can be made here; else why not (for GTEST_SKIP).
std::string LabUnavailableReason(ServerKind kind = ServerKind::kMiniDlna);

// Runs argv, returns its exit status (-1 when it could not run); its
// standard output goes to *output when given, else to ours.
int Run(const std::vector<std::string>& argv, std::string* output = nullptr);

struct LabOptions {
  LabOptions(std::string friendly = "Lab Media Server", int extra = 0, ServerKind kind = ServerKind::kMiniDlna)
      : friendly_name(std::move(friendly)), extra_items(extra), server(kind) {}

  std::string friendly_name;
  int extra_items;  // hard links added by make_media --many
  ServerKind server;
  // Media files copied in before the server starts: source, path in the media folder.
  std::vector<std::pair<std::string, std::string>> extra_files;
};

class Lab {
 public:
  // Generates the media, brings the lab up and waits (up to a minute) until
  // the server has indexed every item of it and its content holds still.
  // Null on failure, with *error.
  static std::unique_ptr<Lab> Up(const LabOptions& options, std::string* error);
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;
  ~Lab();

  const std::string& name() const { return name_; }
  const std::string& media_dir() const { return media_dir_; }
  ServerKind server() const { return server_; }
  // The items the sample media gives the server (MiniDLNA does not index
  // the PNG).
  int expected_items() const { return expected_items_; }
  std::string Udn() const;
  // The server namespace's path ("/run/netns/NAME-s"), for sockets of a
  // test's own there.
  std::string ServerNamespacePath() const { return "/run/netns/" + name_ + "-s"; }
  std::string BaseUrl() const;  // "http://169.254.77.1:PORT/", the server's HTTP port
  // Items the server has indexed so far.
  int IndexedCount() const;
  // Polls until the server holds at least count items; false at the limit.
  bool WaitForIndexed(int count, std::chrono::milliseconds limit) const;
  // Copies source into the media folder as relative_path and waits (up to
  // 20 s) until the server has indexed it; moves it in again while the
  // server's change watch is not yet in place. False at the limit.
  bool AddMediaFile(const std::string& source, const std::string& relative_path) const;
  // Moves the calling thread into the client namespace; threads it makes
  // afterwards are there too. Call it before anything starts threads. The
  // destructor moves the thread back (before it takes the lab down).
  bool EnterClientNamespace();
  // Runs argv in the client namespace (see Run).
  int RunInClient(const std::vector<std::string>& argv, std::string* output = nullptr) const;
  bool StopServer() const;
  bool StartServer() const;
  // Freezes the server (it accepts connections and answers nothing) / thaws it.
  bool PauseServer() const;
  bool ResumeServer() const;

 private:
  Lab() = default;
  std::string Script() const;
  // Waits until the server's SystemUpdateID has not changed for quiet, or
  // until limit.
  void WaitForUnchangedContent(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) const;
  // The first line that `lab COMMAND NAME` prints.
  std::string ScriptLine(const char* command) const;

  std::string name_;
  std::string work_dir_;
  std::string media_dir_;
  ServerKind server_ = ServerKind::kMiniDlna;
  int expected_items_ = 0;
  bool up_ = false;
  int original_namespace_ = -1;  // the thread's namespace before EnterClientNamespace
};

// The source folder (KV_SOURCE_DIR, set by ctest) and the build folder (KV_BUILD_DIR).
std::string SourceDir();
std::string BuildDir();

}  // namespace kv::lab
