// SystemUpdateID: GENA events where the server sends them, and a poll at
// the settings' interval for those that do not.
#include "components/controlpoint/upnp_client.h"

namespace kv::controlpoint {

void UpnpClient::Subscribe(Record& record) {
  GUPnPServiceProxy* directory = record.proxies.front().directory;
  if (record.subscribed || directory == nullptr) return;
  gupnp_service_proxy_add_notify(directory, "SystemUpdateID", G_TYPE_UINT, OnUpdateIdEvent, this);
  gupnp_service_proxy_set_subscribed(directory, TRUE);
  record.subscribed = true;
}

void UpnpClient::OnUpdateIdEvent(GUPnPServiceProxy* proxy, const char*, GValue* value, gpointer self) {
  auto* client = static_cast<UpnpClient*>(self);
  for (auto& [udn, record] : client->records_) {
    if (record.proxies.front().directory == proxy) {
      client->UpdateIdSeen(udn, g_value_get_uint(value));
      return;
    }
  }
}

gboolean UpnpClient::OnPollTimer(gpointer self) {
  auto* client = static_cast<UpnpClient*>(self);
  for (auto& [udn, record] : client->records_) client->Poll(udn, record);
  return G_SOURCE_CONTINUE;
}

void UpnpClient::Poll(const std::string& udn, Record& record) {
  if (record.polling) return;
  record.polling = StartAction(udn, {"GetSystemUpdateID", {}}, kSmallAnswerLimit, [this, udn](CallOutcome outcome) {
    auto it = records_.find(udn);
    if (it == records_.end()) return;
    it->second.polling = false;
    if (const std::optional<uint32_t> id = UnsignedArgument(outcome, "Id")) UpdateIdSeen(udn, *id);
  });
}

void UpnpClient::UpdateIdSeen(const std::string& udn, uint32_t id) {
  auto it = records_.find(udn);
  if (it == records_.end()) return;
  Record& record = it->second;
  const bool changed = record.update_id.has_value() && *record.update_id != id;
  record.update_id = id;
  if (changed) events_.ServerReady(udn);
}

}  // namespace kv::controlpoint
