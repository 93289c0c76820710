// The component's UPnP work, all of it on the main-loop thread. Its parts
// live in files of their own:
//   upnp_client.cc        a GUPnP context for every usable network interface
//                         (or the one the settings name), a control point for
//                         MediaServer:1 devices on each, and the searches:
//                         repeated after each interface or address comes up,
//                         and slowly while running
//   device_records.cc     the devices found, with their ContentDirectory
//   update_watch.cc       change watch: SystemUpdateID events and polls, and
//                         a cheap count where the update ID stays the same;
//                         a device whose polls are refused is withdrawn
//                         until it answers again
//   readiness.cc          ServerReady, held back while the device's actions
//                         are still coming, and repeated when a listing
//                         failed for the network's reasons once the device
//                         answers again
//   directory_actions.cc  the Browse and Search actions in flight
//
// Not thread-safe: construct, call and destroy it on the loop thread only.
#pragma once

#include <libgupnp/gupnp.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "components/controlpoint/media_device.h"
#include "components/controlpoint/pending_call.h"
#include "components/controlpoint/settings.h"
#include "components/controlpoint/soap_call.h"

namespace kv::controlpoint {

// The device type searched for; devices of higher versions are reported
// under it, as UPnP's versioning makes them compatible.
inline constexpr char kMediaServerType[] = "urn:schemas-upnp-org:device:MediaServer:1";
inline constexpr char kContentDirectoryType[] = "urn:schemas-upnp-org:service:ContentDirectory:1";

// What the client reports, on the loop thread.
class ServerEvents {
 public:
  virtual void DeviceAdded(Device* device) = 0;
  virtual void DeviceRemoved(Device* device) = 0;
  // The server's ContentDirectory can be called: the first time, when its
  // content changed, or when it answers again after a listing failed for
  // the network's reasons.
  virtual void ServerReady(const std::string& udn) = 0;

 protected:
  ~ServerEvents() = default;
};

// A ContentDirectory action for a device.
struct ActionRequest {
  std::string udn;
  SoapAction action;
};

// The named out-argument as an unsigned number (blanks around it allowed).
std::optional<uint32_t> UnsignedArgument(const CallOutcome& outcome, const std::string& name);

// The bound on the answers of the client's own small actions.
inline constexpr size_t kSmallAnswerLimit = 64 << 10;
// After an interface or address comes up, GSSDP searches three times in its
// first second; more searches (three datagrams each) follow at these times
// after it, so that a lost datagram or a route that comes a moment later
// costs a second or two.
inline constexpr std::chrono::milliseconds kFollowUpSearches[] = {
    std::chrono::milliseconds(1500), std::chrono::milliseconds(3000),  std::chrono::milliseconds(4500),
    std::chrono::milliseconds(8000), std::chrono::milliseconds(15000), std::chrono::milliseconds(30000)};
// A device whose polls are refused (connection refused, no route) this many
// times in a row is reported removed; after a refusal it is polled again at
// this shorter spacing.
inline constexpr int kRefusedPollsToWithdraw = 3;
inline constexpr std::chrono::seconds kRecheckAfterRefusal{1};
// ServerReady waits until no Browse or Search of the device has been in
// flight for this long (so that it does not land during a listing run).
inline constexpr std::chrono::seconds kQuietBeforeReady{2};
// A listing whose actions failed for the network's reasons is reported ready
// again once the device answers a probe; probes follow each other at
// kProbeSpacing, the new listings in a row after the first wait 2, 4, 8 and
// 16 s after the one before, and no more than kMaxRelistings come in a row.
inline constexpr std::chrono::seconds kProbeSpacing{2};
inline constexpr int kMaxRelistings = 5;

class UpnpClient {
 public:
  // Starts discovery on the thread-default main context; events must
  // outlive this object.
  UpnpClient(const Settings& settings, ServerEvents& events);
  UpnpClient(const UpnpClient&) = delete;
  UpnpClient& operator=(const UpnpClient&) = delete;
  // Cancels every action in flight (their callers get E_ABORT), drops the
  // devices without reporting them and ends discovery.
  ~UpnpClient();

  // Starts the action on the device's ContentDirectory; pending is finished
  // with the answer, a failure, or E_FAIL at the timeout.
  void Call(const ActionRequest& request, std::shared_ptr<PendingCall> pending);

 private:
  struct ProxyEntry {
    GUPnPDeviceProxy* device;        // a reference
    GUPnPServiceProxy* directory;    // a reference, or null without ContentDirectory
    GUPnPContext* context;           // borrowed: the device proxy keeps it
  };
  using Clock = std::chrono::steady_clock;
  struct Interface {
    GUPnPControlPoint* control_point;  // a reference
    GSSDPResourceBrowser* searcher;    // a reference: sends the searches after the first
  };
  struct Record {
    kv::com::ComPtr<Device> device;
    std::vector<ProxyEntry> proxies;  // the first one is used
    bool subscribed = false;
    bool withdrawn = false;  // reported removed after refused polls; back when it answers

    // Change watch.
    bool polling = false;  // a poll is in flight
    Clock::time_point next_poll;
    int refused_polls = 0;  // in a row
    std::optional<uint32_t> update_id;
    bool search_usable = true;  // false once a count Search was refused
    std::optional<uint64_t> content_count;

    // Readiness.
    bool ready_pending = false;  // ServerReady waits for the device to be quiet
    int callers_in_flight = 0;   // Browse and Search
    Clock::time_point last_call_end;
    bool network_failed = false;  // a Browse or Search failed for the network's reasons
    int relistings = 0;           // ServerReady sent again for that, in a row
    Clock::time_point last_relisting;
    Clock::time_point next_probe;
  };
  // upnp_client.cc: network interfaces, searches, the tick.
  static void OnContextAvailable(GUPnPContextManager*, GUPnPContext* context, gpointer self);
  static void OnContextUnavailable(GUPnPContextManager*, GUPnPContext* context, gpointer self);
  void Forget(Interface& interface);
  // Runs twice a second: searches, polls and readiness that are due.
  static gboolean OnTick(gpointer self);
  void SearchIfDue(Clock::time_point now);

  // device_records.cc: devices.
  static void OnProxyAvailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self);
  static void OnProxyUnavailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self);
  void AddProxy(GUPnPDeviceProxy* proxy);
  // Drops the proxy entries that match; reports a device whose last one went.
  void DropProxies(const std::function<bool(const ProxyEntry&)>& match);
  // Stops the entry's update-ID events and gives up its references.
  void ReleaseProxy(ProxyEntry& entry);
  // Reports the device removed while it does not answer / added when it does again.
  void Withdraw(Record& record);
  void Reinstate(const std::string& udn, Record& record);

  // update_watch.cc: change watch.
  static void OnUpdateIdEvent(GUPnPServiceProxy* proxy, const char* variable, GValue* value, gpointer self);
  void Subscribe(Record& record);
  void PollIfDue(const std::string& udn, Record& record, Clock::time_point now);
  void Poll(const std::string& udn, Record& record);
  void Polled(const std::string& udn, const CallOutcome& outcome);
  // Asks for the cheap count that stands in for an update ID that stays the same.
  void ProbeCount(const std::string& udn, Record& record);
  void CountSeen(const std::string& udn, uint64_t count);
  void UpdateIdSeen(const std::string& udn, uint32_t id);

  // readiness.cc: ServerReady.
  // Reports the device ready as soon as it is quiet.
  void RequestReady(const std::string& udn, Record& record);
  void ReadyIfDue(const std::string& udn, Record& record, Clock::time_point now);
  // A caller's action for the device begins / ends with outcome.
  void CallerBegins(Record& record);
  void CallerEnds(Record& record, CallFailure failure);
  // A poll was answered (or not) while a listing is to be tried again.
  void ProbeAnswered(const std::string& udn, Record& record, bool answered);
  bool Quiet(const Record& record, Clock::time_point now) const;

  // directory_actions.cc: actions.
  // Starts action on the device's ContentDirectory; done runs with the
  // outcome unless the client goes first. False when the device is not
  // known or has no usable ContentDirectory.
  bool StartAction(const std::string& udn, const SoapAction& action, size_t body_limit,
                   std::function<void(CallOutcome)> done);
  void Answer(const CallOutcome& outcome, PendingCall& pending) const;

  const Settings settings_;
  ServerEvents& events_;
  GUPnPContextManager* manager_ = nullptr;
  std::vector<Interface> interfaces_;
  std::map<std::string, Record> records_;
  std::set<SoapCall*> calls_;  // every action in flight
  GSource* tick_ = nullptr;
  Clock::time_point interface_up_;  // when an interface or address came up last
  size_t follow_ups_done_ = std::size(kFollowUpSearches);
  Clock::time_point next_search_;   // the next slow search
};

}  // namespace kv::controlpoint
