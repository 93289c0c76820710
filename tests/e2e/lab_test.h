// A GoogleTest suite over one lab: the lab comes up before the suite's first
// test and goes down after its last; when labs cannot be made here every
// test is skipped with the reason. Suites derive from LabTest; one that
// needs more set-up calls BringUpLab itself and goes on only when lab_ is set.
// A suite typed over AllServers runs its tests against each server program
// in turn (LabOnServer<Server> brings up the lab with Server::kKind).
//
// Not thread-safe: the suite's thread drives the lab.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/lab_fixture.h"

namespace kv::lab {

class LabTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BringUpLab({}); }
  static void TearDownTestSuite() {
    delete lab_;
    lab_ = nullptr;
  }
  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_NE(lab_, nullptr);
  }

  // Brings lab_ up with `options`. Records the reason (and leaves lab_ null)
  // when labs cannot be made here; fails the suite when the lab does not come up.
  static void BringUpLab(const LabOptions& options) {
    skip_reason_.clear();
    if (std::string why = LabUnavailableReason(options.server); !why.empty()) {
      skip_reason_ = why;
      return;
    }
    std::string error;
    lab_ = Lab::Up(options, &error).release();
    ASSERT_NE(lab_, nullptr) << error;
  }

  // The kvhost under test: KV_KVHOST when set (an installed one), else the build's.
  static std::string KvhostPath() {
    const char* installed = std::getenv("KV_KVHOST");
    return installed != nullptr ? installed : BuildDir() + "/bin/kvhost";
  }

  // Runs kvhost with `args` in the lab's client namespace, on the add-on
  // folder KV_ADDON when set (else kvhost's default); its exit status, its
  // standard output in *output when given (see Lab::RunInClient).
  static int RunKvhost(std::vector<std::string> args, std::string* output) {
    if (const char* folder = std::getenv("KV_ADDON")) args.insert(args.begin(), {"--addon", folder});
    args.insert(args.begin(), KvhostPath());
    return lab_->RunInClient(args, output);
  }

  static inline Lab* lab_ = nullptr;  // owned; null when skipped or not up
  static inline std::string skip_reason_;
};

template <ServerKind K>
struct OnServer {
  static constexpr ServerKind kKind = K;
};
using AllServers =
    ::testing::Types<OnServer<ServerKind::kMiniDlna>, OnServer<ServerKind::kGerbera>, OnServer<ServerKind::kRygel>>;
// Names the typed suites after their servers ("Suite/minidlna", ...).
struct ServerNames {
  template <typename Server>
  static std::string GetName(int) {
    return ServerKindName(Server::kKind);
  }
};

// A lab suite on one server program, with the default options otherwise.
template <typename Server>
class LabOnServer : public LabTest {
 protected:
  static void SetUpTestSuite() {
    BringUpLab({"Lab Media Server", 0, Server::kKind});
  }
  static ServerKind Kind() { return Server::kKind; }
};

}  // namespace kv::lab
