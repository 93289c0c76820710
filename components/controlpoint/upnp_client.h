// The component's UPnP work, all of it on the main-loop thread. Its parts
// live in files of their own:
//   upnp_client.cc        a GUPnP context for every usable network interface
//                         (or the one the settings name) and a control point
//                         for MediaServer:1 devices on each
//   device_records.cc     the devices found, with their ContentDirectory
//   update_watch.cc       SystemUpdateID events and polling
//   directory_actions.cc  the Browse and Search actions in flight
//
// Not thread-safe: construct, call and destroy it on the loop thread only.
#pragma once

#include <libgupnp/gupnp.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "components/controlpoint/media_device.h"
#include "components/controlpoint/pending_call.h"
#include "components/controlpoint/settings.h"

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
  // The server's ContentDirectory can be called (first time, or its content changed).
  virtual void ServerReady(const std::string& udn) = 0;

 protected:
  ~ServerEvents() = default;
};

// One ContentDirectory action: its name and in-arguments in order.
struct ActionRequest {
  using Value = std::variant<std::string, uint32_t>;
  std::string udn;
  std::string action;
  std::vector<std::pair<std::string, Value>> arguments;
};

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
  struct Record {
    kv::com::ComPtr<Device> device;
    std::vector<ProxyEntry> proxies;  // the first one is used
    bool subscribed = false;
    bool poll_in_flight = false;
    std::optional<uint32_t> update_id;
  };
  // One action on the wire: a caller's Browse or Search (pending set), or a
  // poll of GetSystemUpdateID (pending null).
  struct InFlight {
    UpnpClient* owner = nullptr;  // null once the owner is gone
    std::string udn;
    std::shared_ptr<PendingCall> pending;
    GCancellable* cancellable = nullptr;
    GSource* timeout = nullptr;
    GUPnPServiceProxyAction* action = nullptr;
    SoupMessage* message = nullptr;  // a reference, once the request is queued
    gulong headers_handler = 0;
  };

  // upnp_client.cc: network interfaces.
  static void OnContextAvailable(GUPnPContextManager*, GUPnPContext* context, gpointer self);
  static void OnContextUnavailable(GUPnPContextManager*, GUPnPContext* context, gpointer self);

  // device_records.cc: devices.
  static void OnProxyAvailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self);
  static void OnProxyUnavailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self);
  void AddProxy(GUPnPDeviceProxy* proxy);
  // Drops the proxy entries that match; reports a device whose last one went.
  void DropProxies(const std::function<bool(const ProxyEntry&)>& match);

  // update_watch.cc: update IDs.
  static void OnUpdateIdEvent(GUPnPServiceProxy* proxy, const char* variable, GValue* value, gpointer self);
  static gboolean OnPollTimer(gpointer self);
  void Subscribe(Record& record);
  void Poll(const std::string& udn, Record& record);
  void UpdateIdSeen(const std::string& udn, uint32_t id);

  // directory_actions.cc: actions.
  static void OnActionDone(GObject* source, GAsyncResult* result, gpointer op);
  static gboolean OnActionTimeout(gpointer op);
  static void OnRequestQueued(SoupSession*, SoupMessage* message, gpointer self);
  static void OnGotHeaders(SoupMessage* message, gpointer op);
  GUPnPServiceProxy* DirectoryOf(const std::string& udn);
  void Start(GUPnPServiceProxy* directory, GUPnPServiceProxyAction* action, std::unique_ptr<InFlight> op);
  void Complete(InFlight* op, GUPnPServiceProxy* directory, GAsyncResult* result);
  void Forget(InFlight* op);

  const Settings settings_;
  ServerEvents& events_;
  GUPnPContextManager* manager_ = nullptr;
  std::vector<GUPnPControlPoint*> control_points_;  // references
  std::map<std::string, Record> records_;
  std::set<InFlight*> in_flight_;
  InFlight* starting_ = nullptr;  // the action being handed to GUPnP just now
  std::set<SoupSession*> watched_sessions_;  // borrowed from the contexts
  GSource* poll_timer_ = nullptr;
};

}  // namespace kv::controlpoint
