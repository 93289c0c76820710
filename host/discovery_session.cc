/*
 * Runs discovery on one context and lets the owning thread wait for its progress. The add-on's
 * callbacks add to process-wide counters under a mutex and wake the waiters. Waits that compare
 * with the number of servers must also poll the add-on for it, while the plain count waits sleep
 * on the condition alone. Start resets the shared counters, so a second session would disturb the
 * first one's waits.
 */
#include "host/discovery_session.h"

#include <condition_variable>
#include <mutex>

namespace kv::host {
namespace {

// What the callbacks report; the callbacks carry no pointer, so it is process-wide.
struct CallbackState {
  // Guards all the fields below; hold it for every read and write of them.
  std::mutex mutex;
  std::condition_variable changed;
  int listings_done = 0;
  int servers_removed = 0;
  std::chrono::steady_clock::time_point started;
  std::optional<std::chrono::steady_clock::time_point> first_done;
};

CallbackState& State() {
  static CallbackState* state = new CallbackState;  // outlives late callbacks at exit
  return *state;
}

void OnListingDone(int32_t, int32_t, int32_t, int32_t) {
  CallbackState& state = State();
  {
    std::lock_guard lock(state.mutex);
    ++state.listings_done;
    // Later runs leave the first time as it is, since FirstListingDone measures up to it.
    if (!state.first_done) state.first_done = std::chrono::steady_clock::now();
  }
  state.changed.notify_all();
}

void OnServerRemoved(int32_t, int32_t) {
  CallbackState& state = State();
  {
    std::lock_guard lock(state.mutex);
    ++state.servers_removed;
  }
  state.changed.notify_all();
}

// Runs done with the mutex held, so it should only look at the state. At the limit the result is
// whatever done says then.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit) {
  CallbackState& state = State();
  std::unique_lock lock(state.mutex);
  return state.changed.wait_for(lock, limit, [&] { return done(state); });
}

}  // namespace

DiscoverySession::DiscoverySession(const AddonLibrary& addon, KvupnpContext* context)
    : addon_(addon), context_(context) {}

std::unique_ptr<DiscoverySession> DiscoverySession::Start(const AddonLibrary& addon) {
  KvupnpContext* context = addon.Create();
  if (context == nullptr) return nullptr;
  {
    CallbackState& state = State();
    std::lock_guard lock(state.mutex);
    // Reset before the add-on starts: a callback may come at once, and a later reset would lose
    // its count.
    state.listings_done = 0;
    state.servers_removed = 0;
    state.first_done.reset();
    state.started = std::chrono::steady_clock::now();
  }
  addon.Start(context, OnListingDone, 0, OnServerRemoved, 0);
  // The constructor is private, so std::make_unique cannot call it.
  return std::unique_ptr<DiscoverySession>(new DiscoverySession(addon, context));
}

DiscoverySession::~DiscoverySession() { addon_.Delete(context_); }

bool DiscoverySession::WaitForListings(std::chrono::milliseconds limit) {
  CallbackState& state = State();
  const auto end = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(state.mutex);
  while (true) {
    const int done = state.listings_done;
    // The callbacks need this mutex, so holding it during the export call could block them. A run
    // that ends meanwhile is missing from done, which can delay a true result by a round but not
    // bring it too early.
    lock.unlock();
    const int servers = addon_.GetServerCount(context_);  // exports only on this thread
    lock.lock();
    if (servers > 0 && done >= servers) return true;
    // Tested after the counts, so a limit of zero still gets one look.
    if (std::chrono::steady_clock::now() >= end) return false;
    // New servers come without a callback: look again at short intervals.
    state.changed.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
  }
}

bool DiscoverySession::WaitForSettledListings(std::chrono::milliseconds settle, std::chrono::milliseconds limit) {
  CallbackState& state = State();
  std::unique_lock lock(state.mutex);
  // Both the limit and the first quiet window count from Start, not from this call, so time
  // already spent is included.
  const auto end = state.started + limit;
  auto quiet_since = state.started;
  int known_servers = 0;
  while (true) {
    const int done = state.listings_done;
    lock.unlock();
    const int servers = addon_.GetServerCount(context_);  // exports only on this thread
    lock.lock();
    const auto now = std::chrono::steady_clock::now();
    // Only a rise restarts the window: with a settle of 3 s, a server first seen at 2 s moves its
    // end to 5 s. A fall lowers known_servers, so a server that comes back counts as new.
    if (servers > known_servers) quiet_since = now;
    known_servers = servers;
    if (now - quiet_since >= settle && done >= servers) return true;
    if (now >= end) return false;
    // New servers come without a callback: look again at short intervals.
    state.changed.wait_until(lock, std::min(end, now + std::chrono::milliseconds(20)));
  }
}

bool DiscoverySession::WaitForListingsDone(int count, std::chrono::milliseconds limit) {
  return WaitUntil([count](const CallbackState& state) { return state.listings_done >= count; }, limit);
}

bool DiscoverySession::WaitForServersRemoved(int count, std::chrono::milliseconds limit) {
  return WaitUntil([count](const CallbackState& state) { return state.servers_removed >= count; }, limit);
}

int DiscoverySession::ListingsDone() const {
  CallbackState& state = State();
  std::lock_guard lock(state.mutex);
  return state.listings_done;
}

std::optional<std::chrono::microseconds> DiscoverySession::FirstListingDone() const {
  CallbackState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.first_done) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::microseconds>(*state.first_done - state.started);
}

}  // namespace kv::host
