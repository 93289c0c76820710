// kvhost watch against the lab's real server: one line per event, in order,
// as the server comes, is listed, leaves and comes back; SIGINT ends it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/lab_fixture.h"
#include "tests/e2e/lab_test.h"

namespace {

using std::chrono::steady_clock;

// kvhost watch --json running in the lab's client namespace, read line by line.
class WatchProcess {
 public:
  WatchProcess(const std::string& lab_script, const std::string& lab, const std::string& kvhost) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      execl(lab_script.c_str(), lab_script.c_str(), "exec", lab.c_str(), "client", kvhost.c_str(), "watch", "--json",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~WatchProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // The next line that contains `needle`, or "" when none comes within limit.
  std::string WaitForLine(const std::string& needle, std::chrono::seconds limit) {
    const auto end = steady_clock::now() + limit;
    while (true) {
      for (size_t newline; (newline = buffer_.find('\n')) != std::string::npos;) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        if (line.find(needle) != std::string::npos) return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Interrupts the process (the lab's exec passes the signal on) and returns its exit status.
  int Interrupt() {
    kill(pid_, SIGINT);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

class KvhostWatchTest : public kv::lab::LabTest {};

TEST_F(KvhostWatchTest, PrintsEachEventAsTheServerComesGoesAndReturns) {
  WatchProcess watch(kv::lab::SourceDir() + "/scripts/lab/lab", lab_->name(), KvhostPath());
  const std::string found = watch.WaitForLine("\"server-found\"", std::chrono::seconds(20));
  ASSERT_NE(found.find("\"server\": \"Lab Media Server\""), std::string::npos) << found;
  EXPECT_EQ(found.rfind("{\"time\": \"20", 0), 0u) << found;
  const std::string listed = watch.WaitForLine("\"listing-done\"", std::chrono::seconds(20));
  EXPECT_NE(listed.find("\"server\": \"Lab Media Server\", \"video\": 2, \"music\": 3, \"picture\": 2"),
            std::string::npos)
      << listed;

  ASSERT_TRUE(lab_->StopServer());
  const std::string removed = watch.WaitForLine("\"server-removed\"", std::chrono::seconds(20));
  EXPECT_NE(removed.find("Lab Media Server"), std::string::npos) << removed;
  ASSERT_TRUE(lab_->StartServer());
  EXPECT_NE(watch.WaitForLine("\"server-found\"", std::chrono::seconds(30)), "");
  EXPECT_NE(watch.WaitForLine("\"listing-done\"", std::chrono::seconds(30)), "");
  EXPECT_EQ(watch.Interrupt(), 0);
}

}  // namespace
