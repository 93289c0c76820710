#include "components/controlpoint/upnp_client.h"

#include <libxml/xmlerror.h>

#include <chrono>

namespace kv::controlpoint {

namespace {

// Malformed descriptions and answers are network input, not our errors:
// the parser's messages are dropped instead of printed.
void IgnoreXmlMessage(void*, const char*, ...) {}

}  // namespace

UpnpClient::UpnpClient(const Settings& settings, ServerEvents& events) : settings_(settings), events_(events) {
  xmlSetGenericErrorFunc(nullptr, IgnoreXmlMessage);  // for this thread only
  manager_ = gupnp_context_manager_create_full(GSSDP_UDA_VERSION_1_0, G_SOCKET_FAMILY_IPV4, 0);
  if (!settings_.interface_name.empty()) {
    GUPnPContextFilter* filter = gupnp_context_manager_get_context_filter(manager_);
    gupnp_context_filter_add_entry(filter, settings_.interface_name.c_str());
    gupnp_context_filter_set_enabled(filter, TRUE);
  }
  g_signal_connect(manager_, "context-available", G_CALLBACK(OnContextAvailable), this);
  g_signal_connect(manager_, "context-unavailable", G_CALLBACK(OnContextUnavailable), this);
  if (settings_.poll_interval.count() > 0) {
    poll_timer_ = g_timeout_source_new_seconds(static_cast<guint>(settings_.poll_interval.count()));
    g_source_set_callback(poll_timer_, OnPollTimer, this, nullptr);
    g_source_attach(poll_timer_, g_main_context_get_thread_default());
  }
}

UpnpClient::~UpnpClient() {
  if (poll_timer_ != nullptr) {
    g_source_destroy(poll_timer_);
    g_source_unref(poll_timer_);
  }
  for (SoapCall* call : calls_) call->Cancel();
  // Let the cancelled calls complete (their callers get E_ABORT); any that
  // do not within a second are left to finish telling nobody.
  GMainContext* context = g_main_context_get_thread_default();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!calls_.empty() && std::chrono::steady_clock::now() < limit) {
    g_main_context_iteration(context, FALSE);
    if (!calls_.empty()) g_usleep(1000);
  }
  for (SoapCall* call : calls_) call->Detach();
  calls_.clear();

  g_signal_handlers_disconnect_by_data(manager_, this);
  for (GUPnPControlPoint* cp : control_points_) {
    g_signal_handlers_disconnect_by_data(cp, this);
    g_object_unref(cp);
  }
  for (auto& [udn, record] : records_) {
    for (ProxyEntry& entry : record.proxies) {
      if (entry.directory != nullptr) {
        gupnp_service_proxy_remove_notify(entry.directory, "SystemUpdateID", OnUpdateIdEvent, this);
        g_object_unref(entry.directory);
      }
      g_object_unref(entry.device);
    }
  }
  records_.clear();
  g_object_unref(manager_);
}

void UpnpClient::OnContextAvailable(GUPnPContextManager* manager, GUPnPContext* context, gpointer self) {
  auto* client = static_cast<UpnpClient*>(self);
  SoupSession* session = gupnp_context_get_session(context);
  // Devices are on the local network: never through a proxy (and no proxy
  // discovery, which would look for a server elsewhere).
  soup_session_set_proxy_resolver(session, nullptr);
  GUPnPControlPoint* cp = gupnp_control_point_new(context, kMediaServerType);
  g_signal_connect(cp, "device-proxy-available", G_CALLBACK(OnProxyAvailable), self);
  g_signal_connect(cp, "device-proxy-unavailable", G_CALLBACK(OnProxyUnavailable), self);
  gupnp_context_manager_manage_control_point(manager, cp);
  client->control_points_.push_back(cp);  // keeps the creation reference
  gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(cp), TRUE);
}

void UpnpClient::OnContextUnavailable(GUPnPContextManager*, GUPnPContext* context, gpointer self) {
  auto* client = static_cast<UpnpClient*>(self);
  client->DropProxies([context](const ProxyEntry& entry) { return entry.context == context; });
  auto& cps = client->control_points_;
  for (auto it = cps.begin(); it != cps.end();) {
    if (gupnp_control_point_get_context(*it) == context) {
      g_signal_handlers_disconnect_by_data(*it, self);
      g_object_unref(*it);
      it = cps.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace kv::controlpoint
