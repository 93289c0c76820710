/*
 * Gives an item command a context with its server and genre already selected, then runs the
 * command's action on it. WithSelectedServer starts a session, waits for listings and looks the
 * server up by name, with one further wait if it is absent. The context belongs to the session, so
 * act must not keep it after returning.
 */
#include "host/item_command.h"

#include <cstdio>

#include "host/discovery_session.h"
#include "platform/com/apartment.h"

namespace kv::host {
namespace {

// Names must match exactly, and the first of several equal names wins. False leaves the selection
// untouched.
bool SelectServer(const AddonLibrary& addon, KvupnpContext* context, const std::string& name) {
  const int32_t count = addon.GetServerCount(context);
  for (int32_t i = 0; i < count; ++i) {
    const char* server = addon.GetServer(context, i);
    if (server != nullptr && name == server) {
      addon.SelectServer(context, server);
      return true;
    }
  }
  return false;
}

}  // namespace

int FailCommand(const char* command, const std::string& reason) {
  std::fprintf(stderr, "kvhost %s: %s\n", command, reason.c_str());
  return 1;
}

int WithSelectedServer(const char* command, const AddonLibrary& addon, const std::string& server, int32_t genre,
                       std::chrono::milliseconds wait, const std::function<int(KvupnpContext*)>& act) {
  CoInitialize(nullptr);  // the host's thread is in an apartment for KVUPNP_Start
  // Stays 1 unless act returns another status.
  int result = 1;
  {
    // The inner block ends the session, and so deletes the context, before CoUninitialize leaves
    // the apartment.
    std::unique_ptr<DiscoverySession> session = DiscoverySession::Start(addon);
    if (session == nullptr) {
      result = FailCommand(command, "no add-on context");
    } else {
      const auto start = std::chrono::steady_clock::now();
      // The result is ignored because the named server may be known even when some listing has not
      // finished.
      session->WaitForListings(wait);
      KvupnpContext* context = session->context();
      // The named server may answer later than the first ones: wait out the
      // search window for it before giving up.
      if (!SelectServer(addon, context, server)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            wait - (std::chrono::steady_clock::now() - start));
        if (left.count() > 0) session->WaitForSettledListings(kSearchWindow, left);
      }
      // Also runs when the first lookup succeeded; it then just selects the server again.
      if (!SelectServer(addon, context, server)) {
        result = FailCommand(command, "no server named '" + server + "'");
      } else {
        addon.SelectGenre(context, genre);
        result = act(context);
      }
    }
  }
  CoUninitialize();
  return result;
}

}  // namespace kv::host
