// The ContentDirectory actions in flight: callers' Browse and Search, and
// the GetSystemUpdateID polls.
#include "components/controlpoint/upnp_client.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace kv::controlpoint {

namespace {

// The largest SOAP answer read for a Result of max_result bytes: escaping
// makes a character up to six (&quot;), plus room for the envelope.
goffset AnswerLimit(size_t max_result) { return static_cast<goffset>(max_result) * 6 + (64 << 10); }

// A GValue list for an action's in-arguments; strings are escaped by GUPnP.
GUPnPServiceProxyAction* NewAction(const ActionRequest& request) {
  GList* names = nullptr;
  GList* values = nullptr;
  for (const auto& [name, value] : request.arguments) {
    names = g_list_append(names, g_strdup(name.c_str()));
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
  g_list_free_full(values, [](gpointer v) {
    g_value_unset(static_cast<GValue*>(v));
    g_free(v);
  });
  return action;
}

}  // namespace

GUPnPServiceProxy* UpnpClient::DirectoryOf(const std::string& udn) {
  auto it = records_.find(udn);
  return it == records_.end() ? nullptr : it->second.proxies.front().directory;
}

void UpnpClient::Call(const ActionRequest& request, std::shared_ptr<PendingCall> pending) {
  if (pending->Finished()) return;  // the caller has given up already
  GUPnPServiceProxy* directory = DirectoryOf(request.udn);
  if (directory == nullptr) {
    pending->Fail(E_FAIL);
    return;
  }
  auto op = std::make_unique<InFlight>();
  op->udn = request.udn;
  op->pending = std::move(pending);
  Start(directory, NewAction(request), std::move(op));
}

void UpnpClient::Start(GUPnPServiceProxy* directory, GUPnPServiceProxyAction* action, std::unique_ptr<InFlight> op) {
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

void UpnpClient::OnRequestQueued(SoupSession*, SoupMessage* message, gpointer self) {
  InFlight* op = static_cast<UpnpClient*>(self)->starting_;
  if (op == nullptr || op->message != nullptr) return;
  op->message = SOUP_MESSAGE(g_object_ref(message));
  op->headers_handler = g_signal_connect(message, "got-headers", G_CALLBACK(OnGotHeaders), op);
}

// Refuses an answer that announces more than the bound before its body is read.
void UpnpClient::OnGotHeaders(SoupMessage* message, gpointer data) {
  auto* op = static_cast<InFlight*>(data);
  if (op->owner == nullptr) return;
  const goffset length = soup_message_headers_get_content_length(soup_message_get_response_headers(message));
  if (length > AnswerLimit(op->owner->settings_.max_result_bytes)) g_cancellable_cancel(op->cancellable);
}

gboolean UpnpClient::OnActionTimeout(gpointer data) {
  g_cancellable_cancel(static_cast<InFlight*>(data)->cancellable);
  return G_SOURCE_REMOVE;
}

void UpnpClient::OnActionDone(GObject* source, GAsyncResult* result, gpointer data) {
  auto* op = static_cast<InFlight*>(data);
  if (op->owner != nullptr) {
    op->owner->Complete(op, GUPNP_SERVICE_PROXY(source), result);
    op->owner->Forget(op);
  }
  if (op->message != nullptr) {
    g_signal_handler_disconnect(op->message, op->headers_handler);
    g_object_unref(op->message);
  }
  g_source_destroy(op->timeout);
  g_source_unref(op->timeout);
  g_object_unref(op->cancellable);
  gupnp_service_proxy_action_unref(op->action);
  delete op;
}

void UpnpClient::Complete(InFlight* op, GUPnPServiceProxy* directory, GAsyncResult* result) {
  GError* error = nullptr;
  GUPnPServiceProxyAction* action = gupnp_service_proxy_call_action_finish(directory, result, &error);
  if (!op->pending) {  // a poll
    auto it = records_.find(op->udn);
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
  if (action != nullptr && gupnp_service_proxy_action_get_result(action, &error, "Result", G_TYPE_STRING, &text,
                                                                 "NumberReturned", G_TYPE_UINT, &returned, nullptr)) {
    const size_t length = text != nullptr ? strlen(text) : 0;
    if (length <= settings_.max_result_bytes) {
      answer.status = S_OK;
      answer.result.assign(text != nullptr ? text : "", length);
      answer.number_returned = returned;
      // Optional in practice: a server that leaves them out still answers.
      guint update_id = 0;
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
  op->pending->Finish(std::move(answer));
}

void UpnpClient::Forget(InFlight* op) { in_flight_.erase(op); }

}  // namespace kv::controlpoint
