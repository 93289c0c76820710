// The whole add-on in this process, as a long-running host uses it, over the
// lab: a content change brings a new listing run, a server that leaves is
// removed; and against fake servers of the test's own, a server that never
// answers does not hold up KVUPNP_Delete, one that vanishes halfway
// through an answer still ends its run, and one that sends new pages without
// end is listed up to the run's bound and does not hold up KVUPNP_Delete
// either.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/addon_library.h"
#include "host/catalog.h"
#include "host/discovery_session.h"
#include "platform/com/apartment.h"
#include "tests/e2e/fake_media_server.h"
#include "tests/e2e/lab_fixture.h"
#include "tests/e2e/in_process_addon_test.h"
#include "tests/e2e/lab_test.h"

namespace {

using namespace std::chrono_literals;
using kv::host::DiscoverySession;
using kv::host::ReadCatalog;

class AddonLabTest : public kv::lab::InProcessAddonTest {
 protected:
  static void SetUpTestSuite() { BringUpWithAddon({"Lab Media Server", 0}); }
};

TEST_F(AddonLabTest, ContentChangeIsListedAgainAndADepartingServerIsRemoved) {
  ASSERT_TRUE(lab_->StartServer());
  auto session = DiscoverySession::Start(*addon_);
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->WaitForListings(20s));
  auto servers = ReadCatalog(*addon_, session->context());
  ASSERT_EQ(servers.size(), 1u);
  ASSERT_EQ(servers[0].music.size(), 3u);

  const int runs = session->ListingsDone();
  ASSERT_TRUE(lab_->AddMediaFile(lab_->media_dir() + "/Music/tone.mp3", "Music/Nested/later.mp3"));
  // The poll sees the new SystemUpdateID and a new run lists the file.
  bool listed = false;
  for (int run = runs + 1; !listed && session->WaitForListingsDone(run, 10s); ++run) {
    servers = ReadCatalog(*addon_, session->context());
    listed = servers.size() == 1 && servers[0].music.size() == 4;
  }
  EXPECT_TRUE(listed);

  ASSERT_TRUE(lab_->StopServer());  // says byebye
  EXPECT_TRUE(session->WaitForServersRemoved(1, 10s));
  EXPECT_EQ(addon_->GetServerCount(session->context()), 0);
}

// The fake servers live on the server side of the lab, with MiniDLNA stopped.
class FakeServerTest : public AddonLabTest {
 protected:
  void SetUp() override {
    AddonLabTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(lab_->StopServer());
  }
};

TEST_F(FakeServerTest, DeleteIsPromptWhileARunWaitsOnAServerThatNeverAnswers) {
  kv::lab::FakeMediaServer fake("Silent Server", "uuid:5f1e0c3a-0000-4000-8000-00000000a001",
                                kv::lab::FakeMediaServer::Behaviour::kNeverAnswer);
  ASSERT_TRUE(fake.StartIn(*lab_));
  auto session = DiscoverySession::Start(*addon_);
  ASSERT_TRUE(session);
  // Found although it announces MediaServer:3; its run then waits on Search.
  const auto found_by = std::chrono::steady_clock::now() + 10s;
  while (fake.ActionsReceived() == 0 && std::chrono::steady_clock::now() < found_by) std::this_thread::sleep_for(20ms);
  ASSERT_GT(fake.ActionsReceived(), 0);
  EXPECT_EQ(addon_->GetServerCount(session->context()), 1);
  EXPECT_STREQ(addon_->GetServer(session->context(), 0), "Silent Server");

  const auto start = std::chrono::steady_clock::now();
  session.reset();  // KVUPNP_Delete
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(FakeServerTest, AServerThatVanishesHalfwayEndsItsRunAndExpiresWithoutByebye) {
  // It also announces itself every 50 ms, with announcements that hold 2 s;
  // beside it a server whose description is not well-formed XML is ignored.
  kv::lab::FakeMediaServer fake("Vanishing Server", "uuid:5f1e0c3a-0000-4000-8000-00000000a002",
                                kv::lab::FakeMediaServer::Behaviour::kCloseHalfway, {2, 50ms});
  kv::lab::FakeMediaServer broken("Broken & <Server>", "uuid:5f1e0c3a-0000-4000-8000-00000000a003",
                                  kv::lab::FakeMediaServer::Behaviour::kCloseHalfway);
  ASSERT_TRUE(fake.StartIn(*lab_));
  ASSERT_TRUE(broken.StartIn(*lab_));
  auto session = DiscoverySession::Start(*addon_);
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->WaitForListings(10s));  // listingDone came
  std::this_thread::sleep_for(500ms);           // ten more announcements
  auto servers = ReadCatalog(*addon_, session->context());
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].name, "Vanishing Server");
  EXPECT_TRUE(servers[0].video.empty() && servers[0].music.empty() && servers[0].picture.empty());
  EXPECT_EQ(session->ListingsDone(), 1);  // announcing again is not a change
  EXPECT_GT(broken.DescriptionsServed(), 0);  // read, and ignored

  fake.Stop();  // gone without byebye: removed once its announcement expires
  EXPECT_TRUE(session->WaitForServersRemoved(1, 10s));
  EXPECT_EQ(addon_->GetServerCount(session->context()), 0);
}

// Sets an environment variable for the scope of a test.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;
  ~ScopedSetting() { unsetenv(name_); }

 private:
  const char* name_;
};

TEST_F(FakeServerTest, AnEndlessServerIsListedUpToTheItemBound) {
  const ScopedSetting max_items("KV_UPNP_MAX_ITEMS", "5000");
  kv::lab::FakeMediaServer fake("Endless Server", "uuid:5f1e0c3a-0000-4000-8000-00000000a004",
                                kv::lab::FakeMediaServer::Behaviour::kEndlessPages);
  ASSERT_TRUE(fake.StartIn(*lab_));
  auto session = DiscoverySession::Start(*addon_);
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->WaitForListings(20s));
  const auto servers = ReadCatalog(*addon_, session->context());
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].video.size(), 5000u);
  EXPECT_EQ(fake.PagesServed(), 6);  // five pages filed; the sixth is refused at its first item
}

TEST_F(FakeServerTest, DeleteIsPromptWhileAServerSendsPagesAsFastAsItCan) {
  kv::lab::FakeMediaServer fake("Endless Server", "uuid:5f1e0c3a-0000-4000-8000-00000000a005",
                                kv::lab::FakeMediaServer::Behaviour::kEndlessPages);
  ASSERT_TRUE(fake.StartIn(*lab_));
  auto session = DiscoverySession::Start(*addon_);
  ASSERT_TRUE(session);
  const auto paging_by = std::chrono::steady_clock::now() + 10s;
  while (fake.PagesServed() < 3 && std::chrono::steady_clock::now() < paging_by) std::this_thread::sleep_for(20ms);
  ASSERT_GE(fake.PagesServed(), 3);

  const auto start = std::chrono::steady_clock::now();
  session.reset();  // KVUPNP_Delete
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// Three servers behind one address answer the search at once, 1.5 s and
// 2.8 s late (GUPnP searches with MX 3): kvhost list waits for all of them.
TEST_F(FakeServerTest, KvhostListWaitsForServersThatAnswerLate) {
  const std::pair<const char*, std::chrono::milliseconds> servers[] = {
      {"Prompt Server", 0ms}, {"Late Server", 1500ms}, {"Latest Server", 2800ms}};
  std::vector<std::unique_ptr<kv::lab::FakeMediaServer>> fakes;
  for (const auto& [name, delay] : servers) {
    const std::string udn = "uuid:5f1e0c3a-0000-4000-8000-00000000c00" + std::to_string(fakes.size());
    fakes.push_back(std::make_unique<kv::lab::FakeMediaServer>(
        name, udn, kv::lab::FakeMediaServer::Behaviour::kCloseHalfway, kv::lab::FakeAnnouncements{1800, 0ms, delay}));
    ASSERT_TRUE(fakes.back()->StartIn(*lab_));
  }
  std::string out;
  ASSERT_EQ(RunKvhost({"list", "--wait", "20"}, &out), 0);
  for (const auto& [name, delay] : servers) EXPECT_NE(out.find(std::string(name) + "\n"), std::string::npos) << name;
  for (const auto& fake : fakes) EXPECT_GT(fake->ActionsReceived(), 0);  // each was listed
}

}  // namespace
