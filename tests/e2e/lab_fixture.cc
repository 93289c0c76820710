/*
 * Builds and removes a media-server lab by running external programs as child processes, mostly
 * the lab script with the lab's name as argument. Lab::Up picks a name, makes a work folder, fills
 * it with media, starts the server and then polls the script until the item count and the update
 * ID settle. What Up has reached is kept in the Lab's fields, and the destructor undoes just that
 * much, so an early return needs no clean-up of its own. Later calls go through Run as well,
 * except that EnterClientNamespace changes the calling thread itself.
 */
#include "tests/e2e/lab_fixture.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <regex>
#include <sstream>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace kv::lab {
namespace {

// Two videos, three music files, two JPEGs and a PNG, which MiniDLNA skips.
constexpr int kSampleFiles = 8;

// A variable that is set but empty counts as unset and gives the fallback.
std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// Takes down labs that an earlier test process left behind when it died
// (names kv<pid>-<n> whose process is gone).
void ReapStaleLabs(const std::string& script) {
  std::string list;
  if (Run({"ip", "netns", "list"}, &list) != 0) return;
  // Matching just the client namespace yields each lab once: "kv4321-0-c" gives pid 4321 and
  // number 0, from which the name "kv4321-0" is rebuilt below.
  static const std::regex kOurs(R"(^kv([0-9]+)-([0-9]+)-c\b)");
  std::istringstream lines(list);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, kOurs)) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(match[1]));
    // Signal 0 delivers nothing and only tests whether the pid exists. Any error but ESRCH, such
    // as EPERM for another user's process, also leaves the lab alone, as does a pid that is this
    // very process.
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    Run({script, "down", "kv" + match[1].str() + "-" + match[2].str()});
  }
}

}  // namespace

std::string SourceDir() { return EnvOr("KV_SOURCE_DIR", KV_DEFAULT_SOURCE_DIR); }
std::string BuildDir() { return EnvOr("KV_BUILD_DIR", KV_DEFAULT_BUILD_DIR); }

const char* ServerKindName(ServerKind kind) {
  switch (kind) {
    case ServerKind::kMiniDlna: return "minidlna";
    case ServerKind::kGerbera: return "gerbera";
    case ServerKind::kRygel: return "rygel";
  }
  return "";
}

std::string LabUnavailableReason(ServerKind kind) {
  if (geteuid() != 0) return "the lab needs root (network namespaces)";
  const char* server = kind == ServerKind::kMiniDlna ? "/usr/sbin/minidlnad"
                       : kind == ServerKind::kGerbera ? "/usr/bin/gerbera"
                                                      : "/usr/bin/rygel";
  for (const char* tool : {server, "/usr/bin/ffmpeg", "/usr/bin/flock"}) {
    if (access(tool, X_OK) != 0) return std::string("the lab needs ") + tool;
  }
  // Captured only to keep the namespace list out of the test's own output.
  std::string ignored;
  if (Run({"ip", "netns", "list"}, &ignored) != 0) return "ip netns does not work here";
  return {};
}

int Run(const std::vector<std::string>& argv, std::string* output) {
  int pipe_fds[2] = {-1, -1};
  if (output != nullptr && pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The duplicate on standard output does not inherit O_CLOEXEC, so it survives the exec while
    // both original pipe ends close by themselves.
    if (output != nullptr) dup2(pipe_fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // A program that cannot be executed therefore shows up as status 127, not -1. _exit skips the
    // exit handlers and stdio buffers copied from the parent, which would otherwise run or be
    // flushed twice.
    _exit(127);
  }
  if (output != nullptr) {
    // While the parent holds a write end, the read loop below would never see end of file.
    close(pipe_fds[1]);
    output->clear();
    char buffer[4096];
    // Reading to the end comes before waitpid, because a child that fills the pipe blocks until
    // someone drains it. The loop also lasts as long as a descendant of the child keeps the
    // inherited output open.
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::unique_ptr<Lab> Lab::Up(const LabOptions& options, std::string* error) {
  static std::atomic<int> counter{0};
  std::unique_ptr<Lab> lab(new Lab);
  // The pid separates concurrent test processes and the counter separates labs within one.
  // ReapStaleLabs parses this form, so the two must change together.
  lab->name_ = "kv" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  ReapStaleLabs(lab->Script());
  char work_template[] = "/tmp/kv-lab-media-XXXXXX";
  if (mkdtemp(work_template) == nullptr) {
    *error = "cannot make a temporary folder";
    return nullptr;
  }
  // Set only once the folder exists; an empty work_dir_ tells the destructor that there is nothing
  // to remove.
  lab->work_dir_ = work_template;
  // mkdtemp creates the folder with mode 0700, which would shut other users out of the media below
  // it.
  chmod(work_template, 0755);  // the server runs as nobody
  lab->media_dir_ = lab->work_dir_ + "/media";
  lab->server_ = options.server;
  // With 20 extra items and one extra file, MiniDLNA is expected to hold 8 - 1 + 20 + 1 = 28
  // items, the other servers 29.
  lab->expected_items_ = kSampleFiles - (options.server == ServerKind::kMiniDlna ? 1 : 0) + options.extra_items +
                         static_cast<int>(options.extra_files.size());

  std::vector<std::string> make = {SourceDir() + "/scripts/lab/make_media", lab->media_dir_};
  if (options.extra_items > 0) {
    make.push_back("--many");
    make.push_back(std::to_string(options.extra_items));
  }
  if (Run(make) != 0) {
    *error = "make_media failed";
    return nullptr;
  }
  for (const auto& [source, relative_path] : options.extra_files) {
    std::error_code copy_error;
    std::filesystem::copy_file(source, lab->media_dir_ + "/" + relative_path, copy_error);
    if (copy_error) {
      *error = "cannot copy " + source + " into the media";
      return nullptr;
    }
  }
  if (Run({lab->Script(), "up", "--server", ServerKindName(options.server), lab->name_, lab->media_dir_,
           options.friendly_name}) != 0) {
    *error = "lab up failed";
    return nullptr;
  }
  // Set before the wait, so that a server that is too slow to index is still taken down when the
  // Lab is destroyed.
  lab->up_ = true;
  if (!lab->WaitForIndexed(lab->expected_items_, std::chrono::seconds(60))) {
    *error = "the server did not index the sample media in time";
    return nullptr;
  }
  // Counted is not finished: servers go on filling in what they found (Rygel
  // its metadata). Done when the SystemUpdateID holds still for a while.
  lab->WaitForUnchangedContent(std::chrono::seconds(1), std::chrono::seconds(10));
  return lab;
}

// setns moves only the calling thread, so a Lab that entered the client namespace must be
// destroyed on the thread that entered it.
Lab::~Lab() {
  if (original_namespace_ >= 0) {
    setns(original_namespace_, CLONE_NEWNET);
    close(original_namespace_);
  }
  if (up_) Run({Script(), "down", name_});
  if (!work_dir_.empty()) {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(work_dir_, ignored);
  }
}

std::string Lab::Script() const { return SourceDir() + "/scripts/lab/lab"; }

// Trims line ends from the end of the output and ignores the exit status: a command that fails
// without printing gives an empty string.
std::string Lab::ScriptLine(const char* command) const {
  std::string out;
  Run({Script(), command, name_}, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string Lab::Udn() const { return ScriptLine("udn"); }

std::string Lab::BaseUrl() const { return ScriptLine("url"); }

// The -1 of a failed command is below any real count, so WaitForIndexed simply goes on polling
// through it.
int Lab::IndexedCount() const {
  std::string out;
  if (Run({Script(), "count", name_}, &out) != 0) return -1;
  return std::atoi(out.c_str());
}

// The count is checked before the clock, so even a zero limit gets one check. The limit can be
// overrun by the time one script call takes.
bool Lab::WaitForIndexed(int count, std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (IndexedCount() < count) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// Each change of the ID restarts the quiet period: with quiet at 1 s, a change seen at 0.6 s puts
// the earliest return at about 1.6 s. Reaching the limit is not reported to the caller.
void Lab::WaitForUnchangedContent(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::string last = ScriptLine("update-id");
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end && std::chrono::steady_clock::now() - since < quiet) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (std::string id = ScriptLine("update-id"); id != last) {
      last = id;
      since = std::chrono::steady_clock::now();
    }
  }
}

bool Lab::AddMediaFile(const std::string& source, const std::string& relative_path) const {
  namespace fs = std::filesystem;
  // Success is judged by the count growing by one from here, so nothing else may add or remove
  // media during the call.
  const int before = IndexedCount();
  // Staged beside the media folder, under the same work folder, so that the rename below puts the
  // complete file in place in one step and the server never meets a half-written copy.
  const fs::path staged = fs::path(work_dir_) / "staged";
  const fs::path target = fs::path(media_dir_) / relative_path;
  std::error_code error;
  if (!fs::copy_file(source, staged, fs::copy_options::overwrite_existing, error)) return false;
  fs::permissions(staged, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    fs::rename(staged, target, error);
    if (error) return false;
    // Each try gets 2 s, which leaves room for about ten within the 20 s. Moving the file out and
    // in again gives the server a new change to notice.
    if (WaitForIndexed(before + 1, std::chrono::seconds(2))) return true;
    fs::rename(target, staged, error);  // not seen: the watch was not in place yet
    if (error) return false;
  }
  return false;
}

bool Lab::EnterClientNamespace() {
  const std::string path = "/run/netns/" + name_ + "-c";
  // Saved only on the first call; a second one would otherwise record the client namespace as the
  // place to return to. Namespaces belong to threads, hence thread-self rather than self.
  if (original_namespace_ < 0) original_namespace_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || original_namespace_ < 0) return false;
  const bool entered = setns(fd, CLONE_NEWNET) == 0;
  // The thread stays in the namespace without the descriptor.
  close(fd);
  return entered;
}

int Lab::RunInClient(const std::vector<std::string>& argv, std::string* output) const {
  std::vector<std::string> full = {Script(), "exec", name_, "client"};
  full.insert(full.end(), argv.begin(), argv.end());
  return Run(full, output);
}

// True means only that the script exited with 0. None of these four waits for the index to fill;
// WaitForIndexed does that.
bool Lab::StopServer() const { return Run({Script(), "server-stop", name_}) == 0; }
bool Lab::StartServer() const { return Run({Script(), "server-start", name_}) == 0; }
bool Lab::PauseServer() const { return Run({Script(), "server-pause", name_}) == 0; }
bool Lab::ResumeServer() const { return Run({Script(), "server-resume", name_}) == 0; }

}  // namespace kv::lab
