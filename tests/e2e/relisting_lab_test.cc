// A listing that failed for the network's reasons is tried again: with the
// lab server's SOAP requests dropped on the way (so every action times out),
// the first run ends with empty lists; once they pass again, the full list
// comes back although nothing changed on the server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "host/addon_library.h"
#include "host/catalog.h"
#include "host/discovery_session.h"
#include "platform/com/apartment.h"
#include "tests/e2e/lab_fixture.h"
#include "tests/e2e/in_process_addon_test.h"
#include "tests/e2e/lab_test.h"

namespace {

using namespace std::chrono_literals;
using kv::host::DiscoverySession;
using kv::host::ReadCatalog;

class RelistingLabTest : public kv::lab::InProcessAddonTest {
 protected:
  static void SetUpTestSuite() {
    setenv("KV_UPNP_ACTION_TIMEOUT_SECONDS", "2", 1);
    BringUpWithAddon({});
  }

  // Drops, in the server's namespace, every TCP segment to the server's port
  // whose data begins with "POST" (the TCP header is 20 bytes, or 32 with
  // timestamps): descriptions still come, actions time out.
  static bool BlockActions() {
    return Nft("add table inet kvblock; add chain inet kvblock input { type filter hook input priority 0; }; "
               "add rule inet kvblock input tcp dport 8200 @th,160,32 0x504f5354 drop; "
               "add rule inet kvblock input tcp dport 8200 @th,256,32 0x504f5354 drop");
  }
  static bool UnblockActions() { return Nft("delete table inet kvblock"); }
  static bool Nft(const std::string& script) {
    return kv::lab::Run({"ip", "netns", "exec", lab_->name() + "-s", "nft", script}) == 0;
  }

  static size_t Items(const kv::host::CatalogServer& server) {
    return server.video.size() + server.music.size() + server.picture.size();
  }
};

TEST_F(RelistingLabTest, AListingThatTheNetworkFailedComesBackWhenTheServerAnswers) {
  ASSERT_TRUE(BlockActions());
  auto session = DiscoverySession::Start(*addon_);
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->WaitForListingsDone(1, 20s));  // Search and Browse timed out
  auto servers = ReadCatalog(*addon_, session->context());
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(Items(servers[0]), 0u);

  ASSERT_TRUE(UnblockActions());
  bool complete = false;
  for (int run = 2; !complete && session->WaitForListingsDone(run, 20s); ++run) {
    servers = ReadCatalog(*addon_, session->context());
    complete = servers.size() == 1 && Items(servers[0]) == static_cast<size_t>(lab_->expected_items());
  }
  EXPECT_TRUE(complete);
}

}  // namespace
