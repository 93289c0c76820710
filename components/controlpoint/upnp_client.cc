#include "components/controlpoint/upnp_client.h"

#include <libxml/xmlerror.h>

#include <chrono>
#include <vector>

namespace kv::controlpoint {

namespace {

// Malformed device descriptions (which GUPnP reads with libxml2) are network
// input, not our errors: the parser's messages are dropped, not printed.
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
  tick_ = g_timeout_source_new(500);
  g_source_set_callback(tick_, OnTick, this, nullptr);
  g_source_attach(tick_, g_main_context_get_thread_default());
}

UpnpClient::~UpnpClient() {
  g_source_destroy(tick_);
  g_source_unref(tick_);
  // A cancelled call may end at once and leave calls_: cancel from a copy.
  for (SoapCall* call : std::vector<SoapCall*>(calls_.begin(), calls_.end())) call->Cancel();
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
  for (Interface& interface : interfaces_) Forget(interface);
  for (auto& [udn, record] : records_) {
    for (ProxyEntry& entry : record.proxies) ReleaseProxy(entry);
  }
  records_.clear();
  g_object_unref(manager_);
}

void UpnpClient::OnContextAvailable(GUPnPContextManager* manager, GUPnPContext* context, gpointer self) {
  // A context that comes back with its link was left inactive when the link
  // went: it would send nothing.
  if (!gssdp_client_get_active(GSSDP_CLIENT(context))) g_object_set(context, "active", TRUE, nullptr);
  auto* client = static_cast<UpnpClient*>(self);
  SoupSession* session = gupnp_context_get_session(context);
  // Devices are on the local network: never through a proxy (and no proxy
  // discovery, which would look for a server elsewhere).
  soup_session_set_proxy_resolver(session, nullptr);
  GUPnPControlPoint* cp = gupnp_control_point_new(context, kMediaServerType);
  g_signal_connect(cp, "device-proxy-available", G_CALLBACK(OnProxyAvailable), self);
  g_signal_connect(cp, "device-proxy-unavailable", G_CALLBACK(OnProxyUnavailable), self);
  gupnp_context_manager_manage_control_point(manager, cp);
  // The control point's own browser searches once, when it becomes active;
  // searching again through it would also drop every device that missed
  // that search's answers. A second browser on the same context sends the
  // later searches: the answers reach every browser of the context.
  GSSDPResourceBrowser* searcher = gssdp_resource_browser_new(GSSDP_CLIENT(context), kMediaServerType);
  // Devices are on the link: their answers need not be spread over seconds.
  gssdp_resource_browser_set_mx(GSSDP_RESOURCE_BROWSER(cp), 1);
  gssdp_resource_browser_set_mx(searcher, 1);
  client->interfaces_.push_back({cp, searcher});  // keeps the creation references
  gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(cp), TRUE);  // searches at once
  client->interface_up_ = Clock::now();
  client->follow_ups_done_ = 0;
}

void UpnpClient::Forget(Interface& interface) {
  g_signal_handlers_disconnect_by_data(interface.control_point, this);
  g_object_unref(interface.control_point);
  g_object_unref(interface.searcher);
}

void UpnpClient::OnContextUnavailable(GUPnPContextManager*, GUPnPContext* context, gpointer self) {
  auto* client = static_cast<UpnpClient*>(self);
  client->DropProxies([context](const ProxyEntry& entry) { return entry.context == context; });
  auto& interfaces = client->interfaces_;
  for (auto it = interfaces.begin(); it != interfaces.end();) {
    if (gupnp_control_point_get_context(it->control_point) == context) {
      client->Forget(*it);
      it = interfaces.erase(it);
    } else {
      ++it;
    }
  }
}

gboolean UpnpClient::OnTick(gpointer self) {
  auto* client = static_cast<UpnpClient*>(self);
  const Clock::time_point now = Clock::now();
  client->SearchIfDue(now);
  for (auto& [udn, record] : client->records_) {
    client->PollIfDue(udn, record, now);
    client->ReadyIfDue(udn, record, now);
  }
  return G_SOURCE_CONTINUE;
}

void UpnpClient::SearchIfDue(Clock::time_point now) {
  const bool follow_up = follow_ups_done_ < std::size(kFollowUpSearches) &&
                         now >= interface_up_ + kFollowUpSearches[follow_ups_done_];
  const bool slow = settings_.search_interval.count() > 0 && now >= next_search_;
  if (!follow_up && !slow) return;
  if (follow_up) ++follow_ups_done_;
  next_search_ = now + settings_.search_interval;
  // Activating a browser sends a burst of three searches over a second.
  for (Interface& interface : interfaces_) {
    gssdp_resource_browser_set_active(interface.searcher, FALSE);
    gssdp_resource_browser_set_active(interface.searcher, TRUE);
  }
}

}  // namespace kv::controlpoint
