// The devices found: a record per UDN, over the proxies of every context
// that sees it.
#include "components/controlpoint/upnp_client.h"

#include <utility>

namespace kv::controlpoint {

namespace {

// Keeps one record per UDN while GUPnP proxies for that device come and go. AddProxy creates the
// record or extends it; DropProxies removes matching proxies and erases the record with its last
// one. Listeners therefore hear of one device however many contexts see it. Withdraw and Reinstate
// report it gone and back while its record stays in place.
std::string TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

void UpnpClient::OnProxyAvailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self) {
  static_cast<UpnpClient*>(self)->AddProxy(proxy);
}

void UpnpClient::OnProxyUnavailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self) {
  // Matches by pointer, so proxies that other contexts hold for the same UDN stay.
  static_cast<UpnpClient*>(self)->DropProxies([proxy](const ProxyEntry& entry) { return entry.device == proxy; });
}

void UpnpClient::AddProxy(GUPnPDeviceProxy* proxy) {
  GUPnPDeviceInfo* info = GUPNP_DEVICE_INFO(proxy);
  const std::string udn = TextOrEmpty(gupnp_device_info_get_udn(info));
  GUPnPServiceInfo* service = gupnp_device_info_get_service(info, kContentDirectoryType);
  // The entry owns two references, the one taken here on the device and the one get_service
  // returned; ReleaseProxy gives both back.
  ProxyEntry entry{GUPNP_DEVICE_PROXY(g_object_ref(proxy)), service ? GUPNP_SERVICE_PROXY(service) : nullptr,
                   gupnp_device_info_get_context(info)};

  auto [it, is_new] = records_.try_emplace(udn);
  Record& record = it->second;
  for (const ProxyEntry& known : record.proxies) {
    if (known.device == proxy) {  // announced again through the same proxy
      if (entry.directory != nullptr) g_object_unref(entry.directory);
      g_object_unref(entry.device);
      return;
    }
  }
  record.proxies.push_back(entry);
  // A further context's proxy only joins at the back as a spare: no second DeviceAdded, and the
  // front proxy stays in use.
  if (!is_new) return;

  char* friendly_name = gupnp_device_info_get_friendly_name(info);
  record.device = kv::com::ComPtr<Device>::Adopt(new Device(kMediaServerType, udn, TextOrEmpty(friendly_name)));
  g_free(friendly_name);
  events_.DeviceAdded(record.device.Get());
  if (entry.directory == nullptr) return;
  RequestReady(udn, record);
  Subscribe(record);
  Poll(udn, record);  // learns the SystemUpdateID that later changes are measured from
}

void UpnpClient::ReleaseProxy(ProxyEntry& entry) {
  if (entry.directory != nullptr) {
    gupnp_service_proxy_remove_notify(entry.directory, "SystemUpdateID", OnUpdateIdEvent, this);
    g_object_unref(entry.directory);
  }
  g_object_unref(entry.device);
}

void UpnpClient::DropProxies(const std::function<bool(const ProxyEntry&)>& match) {
  for (auto it = records_.begin(); it != records_.end();) {
    Record& record = it->second;
    // Must be read before the loop, since erasing moves the next proxy to the front.
    const bool front_goes = !record.proxies.empty() && match(record.proxies.front());
    for (auto p = record.proxies.begin(); p != record.proxies.end();) {
      if (!match(*p)) {
        ++p;
        continue;
      }
      ReleaseProxy(*p);
      p = record.proxies.erase(p);
    }
    if (record.proxies.empty()) {
      // Moved out so that the device outlives its record and is reported only after records_ has
      // dropped it.
      kv::com::ComPtr<Device> device = std::move(record.device);
      // Withdraw already reported a withdrawn device removed, so it isn't reported twice.
      const bool reported = !record.withdrawn;
      it = records_.erase(it);
      if (reported) events_.DeviceRemoved(device.Get());
      continue;
    }
    if (front_goes) {
      // The subscription went with the old front: with proxies A and B, dropping A makes B the one
      // to subscribe on.
      record.subscribed = false;
      Subscribe(record);
    }
    ++it;
  }
}

// The record and its proxies remain: Call now refuses callers, yet StartAction still reaches the
// server.
void UpnpClient::Withdraw(Record& record) {
  record.withdrawn = true;
  events_.DeviceRemoved(record.device.Get());
}

void UpnpClient::Reinstate(const std::string& udn, Record& record) {
  // State is reset before the same Device object is announced again, and ready is requested only
  // after that.
  record.withdrawn = false;
  record.network_failed = false;
  record.relistings = 0;
  events_.DeviceAdded(record.device.Get());
  RequestReady(udn, record);
}

}  // namespace kv::controlpoint
