/*
 * Tracks media servers by UDN and runs SOAP actions on them, driven by GLib callbacks on one main
 * context. Each network context gets a control point; the proxies it finds are grouped into one
 * record per device, whose first proxy carries the subscription, the polls and the callers'
 * actions. Start launches every action, and OnActionDone is where it ends, whether answered,
 * failed or cancelled. Events and polls both feed UpdateIdSeen, which reports a server again when
 * its id changes. Signal handlers and action callbacks hold raw pointers, so the destructor has to
 * detach them before the object goes.
 */
#include "components/controlpoint/discovery.h"

#include <libxml/xmlerror.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace kv::controlpoint {

// One action on the wire: a caller's Browse or Search (pending set), or a
// poll of GetSystemUpdateID (pending null).
struct Discovery::InFlight {
  Discovery* owner = nullptr;  // null once the owner is gone
  // A key and not a pointer to the record, because the device may be dropped while the action is
  // still running.
  std::string udn;
  std::shared_ptr<PendingCall> pending;
  // The timeout, an oversized answer and the destructor all end an action by cancelling this; the
  // cleanup itself is left to OnActionDone.
  GCancellable* cancellable = nullptr;
  GSource* timeout = nullptr;
  GUPnPServiceProxyAction* action = nullptr;
  SoupMessage* message = nullptr;  // a reference, once the request is queued
  gulong headers_handler = 0;
};

namespace {

// The largest SOAP answer read for a Result of max_result bytes: escaping
// makes a character up to six (&quot;), plus room for the envelope.
goffset AnswerLimit(size_t max_result) { return static_cast<goffset>(max_result) * 6 + (64 << 10); }

// Malformed descriptions and answers are network input, not our errors:
// the parser's messages are dropped instead of printed.
void IgnoreXmlMessage(void*, const char*, ...) {}

// Constructing a std::string from a null pointer is undefined, and a device description may lack
// the element asked for.
std::string TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// A GValue list for an action's in-arguments; strings are escaped by GUPnP.
GUPnPServiceProxyAction* NewAction(const ActionRequest& request) {
  // The two lists run in parallel: the nth name belongs to the nth value. Appending keeps the
  // request's argument order.
  GList* names = nullptr;
  GList* values = nullptr;
  for (const auto& [name, value] : request.arguments) {
    names = g_list_append(names, g_strdup(name.c_str()));
    // g_value_init requires a zero-filled GValue, hence g_new0.
    GValue* gvalue = g_new0(GValue, 1);
    if (const auto* text = std::get_if<std::string>(&value)) {
      g_value_init(gvalue, G_TYPE_STRING);
      g_value_set_string(gvalue, text->c_str());
    } else {
      g_value_init(gvalue, G_TYPE_UINT);
      g_value_set_uint(gvalue, std::get<uint32_t>(value));
    }
    values = g_list_append(values, gvalue);
  }
  GUPnPServiceProxyAction* action = gupnp_service_proxy_action_new_from_list(request.action.c_str(), names, values);
  g_list_free_full(names, g_free);
  // Each value is unset first to release the string it holds, then its own allocation is freed.
  g_list_free_full(values, [](gpointer v) {
    g_value_unset(static_cast<GValue*>(v));
    g_free(v);
  });
  return action;
}

}  // namespace

Discovery::Discovery(const Settings& settings, DiscoveryEvents& events) : settings_(settings), events_(events) {
  xmlSetGenericErrorFunc(nullptr, IgnoreXmlMessage);  // for this thread only
  // Port 0 lets the system choose a free port for each context.
  manager_ = gupnp_context_manager_create_full(GSSDP_UDA_VERSION_1_0, G_SOCKET_FAMILY_IPV4, 0);
  // An empty name leaves the filter off, so every usable interface gets a context; with a name,
  // only that interface passes.
  if (!settings_.interface_name.empty()) {
    GUPnPContextFilter* filter = gupnp_context_manager_get_context_filter(manager_);
    gupnp_context_filter_add_entry(filter, settings_.interface_name.c_str());
    gupnp_context_filter_set_enabled(filter, TRUE);
  }
  g_signal_connect(manager_, "context-available", G_CALLBACK(OnContextAvailable), this);
  g_signal_connect(manager_, "context-unavailable", G_CALLBACK(OnContextUnavailable), this);
  // An interval of zero turns periodic polling off. Changes are then learned from events, after
  // the single poll made when a device is added.
  if (settings_.poll_interval.count() > 0) {
    poll_timer_ = g_timeout_source_new_seconds(static_cast<guint>(settings_.poll_interval.count()));
    g_source_set_callback(poll_timer_, OnPollTimer, this, nullptr);
    // Attached to the thread's own context, since the loop thread need not run GLib's global
    // default one.
    g_source_attach(poll_timer_, g_main_context_get_thread_default());
  }
}

// The order matters: callers are released first, then actions are cancelled and drained, then
// handlers are disconnected and references dropped. The manager goes last because it keeps the
// contexts, and with them the borrowed sessions, alive.
Discovery::~Discovery() {
  if (poll_timer_ != nullptr) {
    g_source_destroy(poll_timer_);
    g_source_unref(poll_timer_);
  }
  for (InFlight* op : in_flight_) {
    if (op->pending) op->pending->Fail(E_ABORT);
    g_cancellable_cancel(op->cancellable);
  }
  // Let the cancelled operations complete; any that do not within a second
  // are left to finish without an owner.
  GMainContext* context = g_main_context_get_thread_default();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!in_flight_.empty() && std::chrono::steady_clock::now() < limit) {
    // Completion callbacks are delivered through this context, so it must be iterated here for
    // in_flight_ to empty. The call doesn't block; the short sleep keeps the loop from spinning.
    g_main_context_iteration(context, FALSE);
    if (!in_flight_.empty()) g_usleep(1000);
  }
  // From here on OnActionDone only frees the operation and OnGotHeaders returns early, so neither
  // touches the destroyed object.
  for (InFlight* op : in_flight_) op->owner = nullptr;
  in_flight_.clear();

  for (SoupSession* session : watched_sessions_) g_signal_handlers_disconnect_by_data(session, this);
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

void Discovery::OnContextAvailable(GUPnPContextManager* manager, GUPnPContext* context, gpointer self) {
  auto* discovery = static_cast<Discovery*>(self);
  SoupSession* session = gupnp_context_get_session(context);
  // Devices are on the local network: never through a proxy (and no proxy
  // discovery, which would look for a server elsewhere).
  soup_session_set_proxy_resolver(session, nullptr);
  // Connects once per session; a second handler would see each request twice.
  if (discovery->watched_sessions_.insert(session).second) {
    g_signal_connect(session, "request-queued", G_CALLBACK(OnRequestQueued), self);
  }
  GUPnPControlPoint* cp = gupnp_control_point_new(context, kMediaServerType);
  g_signal_connect(cp, "device-proxy-available", G_CALLBACK(OnProxyAvailable), self);
  g_signal_connect(cp, "device-proxy-unavailable", G_CALLBACK(OnProxyUnavailable), self);
  gupnp_context_manager_manage_control_point(manager, cp);
  discovery->control_points_.push_back(cp);  // keeps the creation reference
  // Activation comes after the handlers are connected and the control point is stored, so no
  // device found by the search goes unnoticed.
  gssdp_resource_browser_set_active(GSSDP_RESOURCE_BROWSER(cp), TRUE);
}

void Discovery::OnContextUnavailable(GUPnPContextManager*, GUPnPContext* context, gpointer self) {
  auto* discovery = static_cast<Discovery*>(self);
  // Devices also reachable through another context survive this and move to their next proxy; the
  // others are reported removed.
  discovery->DropProxies([context](const ProxyEntry& entry) { return entry.context == context; });
  SoupSession* session = gupnp_context_get_session(context);
  // The session is borrowed from a context that is going away, so its pointer must not stay in the
  // set.
  if (discovery->watched_sessions_.erase(session) > 0) g_signal_handlers_disconnect_by_data(session, self);
  auto& cps = discovery->control_points_;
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

void Discovery::OnProxyAvailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self) {
  static_cast<Discovery*>(self)->AddProxy(proxy);
}

void Discovery::OnProxyUnavailable(GUPnPControlPoint*, GUPnPDeviceProxy* proxy, gpointer self) {
  static_cast<Discovery*>(self)->DropProxies([proxy](const ProxyEntry& entry) { return entry.device == proxy; });
}

// Merges the proxies of one device into one record. A server seen on two interfaces yields two
// calls: the first creates the record and reports the device, the second just adds a spare proxy.
// A device without ContentDirectory is reported as added but not as ready.
void Discovery::AddProxy(GUPnPDeviceProxy* proxy) {
  GUPnPDeviceInfo* info = GUPNP_DEVICE_INFO(proxy);
  const std::string udn = TextOrEmpty(gupnp_device_info_get_udn(info));
  GUPnPServiceInfo* service = gupnp_device_info_get_service(info, kContentDirectoryType);
  // The entry owns both references: one taken here on the device proxy, and the one that came with
  // the service lookup.
  ProxyEntry entry{GUPNP_DEVICE_PROXY(g_object_ref(proxy)), service ? GUPNP_SERVICE_PROXY(service) : nullptr,
                   gupnp_device_info_get_context(info)};

  auto [it, is_new] = records_.try_emplace(udn);
  Record& record = it->second;
  for (const ProxyEntry& known : record.proxies) {
    if (known.device == proxy) {  // announced again through the same proxy
      // The lookup above took fresh references; the known entry has its own, so these are given
      // back.
      if (entry.directory != nullptr) g_object_unref(entry.directory);
      g_object_unref(entry.device);
      return;
    }
  }
  record.proxies.push_back(entry);
  if (!is_new) return;

  char* friendly_name = gupnp_device_info_get_friendly_name(info);
  record.device = kv::com::ComPtr<Device>::Adopt(new Device(kMediaServerType, udn, TextOrEmpty(friendly_name)));
  g_free(friendly_name);
  // The device is announced before it is reported ready, so a listener knows it by the time
  // ServerReady names its UDN.
  events_.DeviceAdded(record.device.Get());
  if (entry.directory == nullptr) return;
  events_.ServerReady(udn);
  Subscribe(record);
  Poll(udn, record);  // learns the SystemUpdateID that later changes are measured from
}

template <typename Match>
void Discovery::DropProxies(Match match) {
  for (auto it = records_.begin(); it != records_.end();) {
    Record& record = it->second;
    // Must be noted before the erasing below, which would put another proxy at the front.
    const bool front_goes = !record.proxies.empty() && match(record.proxies.front());
    for (auto p = record.proxies.begin(); p != record.proxies.end();) {
      if (!match(*p)) {
        ++p;
        continue;
      }
      if (p->directory != nullptr) {
        gupnp_service_proxy_remove_notify(p->directory, "SystemUpdateID", OnUpdateIdEvent, this);
        g_object_unref(p->directory);
      }
      g_object_unref(p->device);
      p = record.proxies.erase(p);
    }
    if (record.proxies.empty()) {
      // The device is moved out and its record erased before the report. The local reference keeps
      // it alive through the callback, and the map no longer lists it.
      kv::com::ComPtr<Device> device = std::move(record.device);
      it = records_.erase(it);
      events_.DeviceRemoved(device.Get());
      continue;
    }
    // The subscription belonged to the proxy just dropped. With proxies A and B, losing A makes B
    // the front, which needs its own; losing B changes nothing.
    if (front_goes) {
      record.subscribed = false;
      Subscribe(record);
    }
    ++it;
  }
}

void Discovery::Subscribe(Record& record) {
  GUPnPServiceProxy* directory = record.proxies.front().directory;
  if (record.subscribed || directory == nullptr) return;
  // The notify is added before subscribing, so the initial event that a subscription brings is not
  // missed.
  gupnp_service_proxy_add_notify(directory, "SystemUpdateID", G_TYPE_UINT, OnUpdateIdEvent, this);
  gupnp_service_proxy_set_subscribed(directory, TRUE);
  record.subscribed = true;
}

void Discovery::OnUpdateIdEvent(GUPnPServiceProxy* proxy, const char*, GValue* value, gpointer self) {
  auto* discovery = static_cast<Discovery*>(self);
  for (auto& [udn, record] : discovery->records_) {
    // Just the front proxy counts, matching the one Subscribe uses; a record is never left in the
    // map without proxies, so front() is valid.
    if (record.proxies.front().directory == proxy) {
      discovery->UpdateIdSeen(udn, g_value_get_uint(value));
      return;
    }
  }
}

gboolean Discovery::OnPollTimer(gpointer self) {
  auto* discovery = static_cast<Discovery*>(self);
  for (auto& [udn, record] : discovery->records_) discovery->Poll(udn, record);
  return G_SOURCE_CONTINUE;
}

void Discovery::Poll(const std::string& udn, Record& record) {
  GUPnPServiceProxy* directory = record.proxies.front().directory;
  // One poll per device at a time. With a 1 s interval and a 20 s action timeout, an unresponsive
  // server would otherwise gather about twenty waiting polls.
  if (record.poll_in_flight || directory == nullptr) return;
  record.poll_in_flight = true;
  auto op = std::make_unique<InFlight>();
  op->udn = udn;
  Start(directory, gupnp_service_proxy_action_new("GetSystemUpdateID", nullptr), std::move(op));
}

// Takes ids from events and polls alike. For the sequence 7, 7, 9 the first 7 is stored as the
// baseline, the second is ignored and 9 causes a report. The test is for inequality, so an id that
// falls, as after a wrap to zero, counts as a change too.
void Discovery::UpdateIdSeen(const std::string& udn, uint32_t id) {
  auto it = records_.find(udn);
  if (it == records_.end()) return;
  Record& record = it->second;
  const bool changed = record.update_id.has_value() && *record.update_id != id;
  record.update_id = id;
  if (changed) events_.ServerReady(udn);
}

// Returns a borrowed pointer, or null both for a UDN that is no longer known and for a device
// without ContentDirectory.
GUPnPServiceProxy* Discovery::DirectoryOf(const std::string& udn) {
  auto it = records_.find(udn);
  return it == records_.end() ? nullptr : it->second.proxies.front().directory;
}

void Discovery::Call(const ActionRequest& request, std::shared_ptr<PendingCall> pending) {
  if (pending->Finished()) return;  // the caller has given up already
  GUPnPServiceProxy* directory = DirectoryOf(request.udn);
  if (directory == nullptr) {
    // The caller is waiting on pending, so it has to be finished even when no action starts.
    pending->Fail(E_FAIL);
    return;
  }
  auto op = std::make_unique<InFlight>();
  op->udn = request.udn;
  op->pending = std::move(pending);
  Start(directory, NewAction(request), std::move(op));
}

// Takes over the action reference and the operation. After release() the raw pointer belongs to
// the pending callback, and OnActionDone deletes it.
void Discovery::Start(GUPnPServiceProxy* directory, GUPnPServiceProxyAction* action, std::unique_ptr<InFlight> op) {
  op->owner = this;
  op->action = action;
  op->cancellable = g_cancellable_new();
  const auto timeout_ms = std::chrono::duration_cast<std::chrono::milliseconds>(settings_.action_timeout).count();
  op->timeout = g_timeout_source_new(static_cast<guint>(timeout_ms));
  g_source_set_callback(op->timeout, OnActionTimeout, op.get(), nullptr);
  g_source_attach(op->timeout, g_main_context_get_thread_default());
  InFlight* raw = op.release();
  in_flight_.insert(raw);
  starting_ = raw;  // GUPnP queues the request at once: OnRequestQueued sees it
  gupnp_service_proxy_call_action_async(directory, action, raw->cancellable, OnActionDone, raw);
  starting_ = nullptr;
}

void Discovery::OnRequestQueued(SoupSession*, SoupMessage* message, gpointer self) {
  InFlight* op = static_cast<Discovery*>(self)->starting_;
  // The session also carries other traffic, such as description downloads; starting_ is null for
  // those. If an action queues a second message, the first one stays the one watched.
  if (op == nullptr || op->message != nullptr) return;
  op->message = SOUP_MESSAGE(g_object_ref(message));
  op->headers_handler = g_signal_connect(message, "got-headers", G_CALLBACK(OnGotHeaders), op);
}

// Refuses an answer that announces more than the bound before its body is read.
void Discovery::OnGotHeaders(SoupMessage* message, gpointer data) {
  auto* op = static_cast<InFlight*>(data);
  if (op->owner == nullptr) return;
  const goffset length = soup_message_headers_get_content_length(soup_message_get_response_headers(message));
  // For a max_result_bytes of 1,000,000 the limit is 6,000,000 + 65,536 bytes. An answer that
  // states no length reads as 0 and passes here; Complete still measures its Result.
  if (length > AnswerLimit(op->owner->settings_.max_result_bytes)) g_cancellable_cancel(op->cancellable);
}

gboolean Discovery::OnActionTimeout(gpointer data) {
  // Only cancels: the operation must stay valid until OnActionDone runs, which then reports the
  // failure.
  g_cancellable_cancel(static_cast<InFlight*>(data)->cancellable);
  return G_SOURCE_REMOVE;
}

void Discovery::OnActionDone(GObject* source, GAsyncResult* result, gpointer data) {
  auto* op = static_cast<InFlight*>(data);
  if (op->owner != nullptr) {
    // Complete and Forget come first because both need the operation, which is freed at the end.
    op->owner->Complete(op, GUPNP_SERVICE_PROXY(source), result);
    op->owner->Forget(op);
  }
  if (op->message != nullptr) {
    // The handler's data is the operation, so it is disconnected before the delete; the same holds
    // for the timeout source below. The message is null if the action ended before a request was
    // queued.
    g_signal_handler_disconnect(op->message, op->headers_handler);
    g_object_unref(op->message);
  }
  g_source_destroy(op->timeout);
  g_source_unref(op->timeout);
  g_object_unref(op->cancellable);
  gupnp_service_proxy_action_unref(op->action);
  delete op;
}

void Discovery::Complete(InFlight* op, GUPnPServiceProxy* directory, GAsyncResult* result) {
  GError* error = nullptr;
  GUPnPServiceProxyAction* action = gupnp_service_proxy_call_action_finish(directory, result, &error);
  if (!op->pending) {  // a poll
    auto it = records_.find(op->udn);
    // Cleared on failure as well, or this device would never be polled again. The record may be
    // gone by now, hence the lookup.
    if (it != records_.end()) it->second.poll_in_flight = false;
    guint id = 0;
    if (action != nullptr && gupnp_service_proxy_action_get_result(action, &error, "Id", G_TYPE_UINT, &id, nullptr)) {
      UpdateIdSeen(op->udn, id);
    }
    g_clear_error(&error);
    return;
  }
  ActionAnswer answer;
  char* text = nullptr;
  guint returned = 0;
  guint total = 0;
  // S_OK is set only once Result and NumberReturned are both readable and Result is within the
  // bound. Otherwise the answer keeps its initial status.
  if (action != nullptr && gupnp_service_proxy_action_get_result(action, &error, "Result", G_TYPE_STRING, &text,
                                                                 "NumberReturned", G_TYPE_UINT, &returned, nullptr)) {
    const size_t length = text != nullptr ? strlen(text) : 0;
    if (length <= settings_.max_result_bytes) {
      answer.status = S_OK;
      answer.result.assign(text != nullptr ? text : "", length);
      answer.number_returned = returned;
      // Optional in practice: a server that leaves them out still answers.
      guint update_id = 0;
      // Each optional value is read by its own call with no error collected, so a missing one
      // neither spoils the answer nor hides the other.
      if (gupnp_service_proxy_action_get_result(action, nullptr, "TotalMatches", G_TYPE_UINT, &total, nullptr)) {
        answer.total_matches = total;
      }
      if (gupnp_service_proxy_action_get_result(action, nullptr, "UpdateID", G_TYPE_UINT, &update_id, nullptr)) {
        answer.update_id = update_id;
      }
    }
  }
  g_free(text);
  g_clear_error(&error);
  // Reached on success and failure alike, since a caller may be blocked until this happens.
  op->pending->Finish(std::move(answer));
}

// Removes the operation without deleting it. An empty set is also what ends the destructor's drain
// loop.
void Discovery::Forget(InFlight* op) { in_flight_.erase(op); }

}  // namespace kv::controlpoint
