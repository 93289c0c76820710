// One add-on context with discovery started, as a host runs it: Create,
// Start with the two callbacks, and Delete at the end. The callbacks only
// count (they arrive on the add-on's threads); the waiting and every export
// call happen on the thread that made the session, which must be inside a
// COM apartment. One session at a time per process.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "host/addon_library.h"

namespace kv::host {

// How long a search may take to bring in a server: GUPnP's M-SEARCH wait
// (MX), as measured in the lab.
inline constexpr std::chrono::milliseconds kSearchWindow{3000};

class DiscoverySession {
 public:
  // Creates the context and starts discovery; null when no context can be made.
  static std::unique_ptr<DiscoverySession> Start(const AddonLibrary& addon);
  DiscoverySession(const DiscoverySession&) = delete;
  DiscoverySession& operator=(const DiscoverySession&) = delete;
  ~DiscoverySession();  // KVUPNP_Delete

  // Waits until servers are known and as many listing runs have ended as
  // there are servers, or until limit; true in the first case.
  bool WaitForListings(std::chrono::milliseconds limit);
  // Waits until the search window has passed with no new server and as many
  // listing runs have ended as there are servers, or until limit; true in
  // the first case. The window is settle long and begins at Start, and again
  // each time a new server comes (servers answer a search up to its MX
  // seconds late). With no server at all it ends after settle.
  bool WaitForSettledListings(std::chrono::milliseconds settle, std::chrono::milliseconds limit);
  // Waits until at least count listing runs have ended in all; false at limit.
  bool WaitForListingsDone(int count, std::chrono::milliseconds limit);
  // Waits until at least count server-removed callbacks have come; false at limit.
  bool WaitForServersRemoved(int count, std::chrono::milliseconds limit);
  int ListingsDone() const;
  // Time from Start to the first listing-done callback, if one came.
  std::optional<std::chrono::microseconds> FirstListingDone() const;

  KvupnpContext* context() const { return context_; }

 private:
  DiscoverySession(const AddonLibrary& addon, KvupnpContext* context);

  const AddonLibrary& addon_;
  KvupnpContext* context_;
};

}  // namespace kv::host
