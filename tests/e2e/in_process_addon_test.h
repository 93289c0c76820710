// A lab suite whose tests run the add-on in this process, as a long-running
// host does: the suite's thread moves into the lab's client namespace, the
// component polls every second, and the built DEZERUON.dll is loaded once;
// each test runs inside a COM apartment. Suites call BringUpWithAddon from
// their SetUpTestSuite, after setting any settings of their own.
//
// Not thread-safe: the suite's thread drives the lab.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/addon_library.h"
#include "platform/com/apartment.h"
#include "tests/e2e/lab_fixture.h"
#include "tests/e2e/lab_test.h"

namespace kv::lab {

class InProcessAddonTest : public LabTest {
 protected:
  static void BringUpWithAddon(const LabOptions& options) {
    BringUpLab(options);
    if (lab_ == nullptr) return;
    ASSERT_TRUE(lab_->EnterClientNamespace());
    setenv("KV_UPNP_POLL_SECONDS", "1", 1);
    std::string error;
    addon_ = kv::host::AddonLibrary::Load(BuildDir() + "/addon", &error).release();
    ASSERT_NE(addon_, nullptr) << error;
  }
  static void TearDownTestSuite() {
    delete addon_;  // the library itself stays loaded
    addon_ = nullptr;
    LabTest::TearDownTestSuite();
  }
  void SetUp() override {
    LabTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(addon_, nullptr);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  }
  void TearDown() override {
    if (skip_reason_.empty()) CoUninitialize();
  }

  static inline kv::host::AddonLibrary* addon_ = nullptr;
};

}  // namespace kv::lab
