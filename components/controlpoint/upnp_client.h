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
  // The server's ContentDirectory can be called (first time, or its content changed).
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
    bool polling = false;  // a GetSystemUpdateID is in flight
    std::optional<uint32_t> update_id;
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
  // Starts action on the device's ContentDirectory; done runs with the
  // outcome unless the client goes first. False when the device is not
  // known or has no usable ContentDirectory.
  bool StartAction(const std::string& udn, const SoapAction& action, size_t body_limit,
                   std::function<void(CallOutcome)> done);
  void Answer(const CallOutcome& outcome, PendingCall& pending) const;

  const Settings settings_;
  ServerEvents& events_;
  GUPnPContextManager* manager_ = nullptr;
  std::vector<GUPnPControlPoint*> control_points_;  // references
  std::map<std::string, Record> records_;
  std::set<SoapCall*> calls_;  // every action in flight
  GSource* poll_timer_ = nullptr;
};

}  // namespace kv::controlpoint
