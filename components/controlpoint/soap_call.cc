/*
 * Runs the exchange as a chain of asynchronous steps: Start sends the message, OnSent takes the
 * body stream, OnRead collects chunks until an empty one marks the end, and Finish reports and
 * deletes the call. The timeout, an announced length over the bound and Cancel do not finish the
 * call themselves. Each sets its flag and cancels the shared cancellable, which makes the pending
 * step fail, and Fail then chooses the outcome from the flags. So the call is freed only from the
 * completion of its one pending step.
 */
#include "components/controlpoint/soap_call.h"

#include <utility>

namespace kv::controlpoint {
namespace {

constexpr gsize kReadChunk = 64 << 10;

// Which side a transport error is on.
CallFailure Classify(const GError* error) {
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_NOT_FOUND:
        return CallFailure::kUnreachable;
      // A cancelled step arrives here as well; Fail replaces this result by what the flags say.
      default:
        return CallFailure::kNetwork;
    }
  }
  if (error->domain == G_RESOLVER_ERROR) return CallFailure::kUnreachable;
  if (error->domain == SOUP_SESSION_ERROR) return CallFailure::kAnswer;  // not HTTP
  return CallFailure::kNetwork;
}

}  // namespace

SoapCall* SoapCall::Start(const SoapTarget& target, const SoapAction& action, size_t body_limit,
                          std::chrono::milliseconds timeout, Done done) {
  SoupMessage* message = soup_message_new(SOUP_METHOD_POST, target.control_url.c_str());
  // libsoup gives null for a URL it cannot parse; nothing has been allocated yet, so there is
  // nothing to free.
  if (message == nullptr) return nullptr;
  const std::string body = SoapRequestBody(target.service_type, action);
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  soup_message_set_request_body_from_bytes(message, "text/xml; charset=\"utf-8\"", bytes);
  g_bytes_unref(bytes);
  soup_message_headers_append(soup_message_get_request_headers(message), "SOAPAction",
                              SoapActionHeader(target.service_type, action.name).c_str());

  auto* call = new SoapCall(target.session, message, action.name, body_limit, std::move(done));
  g_signal_connect(message, "got-headers", G_CALLBACK(OnGotHeaders), call);
  call->timeout_ = g_timeout_source_new(static_cast<guint>(timeout.count()));
  g_source_set_callback(call->timeout_, OnTimeout, call, nullptr);
  // Attached to the thread's own context, as g_timeout_add would use the global default one and
  // could fire on another thread.
  g_source_attach(call->timeout_, g_main_context_get_thread_default());
  soup_session_send_async(call->session_, message, G_PRIORITY_DEFAULT, call->cancellable_, OnSent, call);
  return call;
}

// Takes over the caller's reference to message but adds its own to session.
SoapCall::SoapCall(SoupSession* session, SoupMessage* message, std::string action, size_t body_limit, Done done)
    : session_(SOUP_SESSION(g_object_ref(session))),
      message_(message),
      action_(std::move(action)),
      body_limit_(body_limit),
      done_(std::move(done)),
      cancellable_(g_cancellable_new()) {}

SoapCall::~SoapCall() {
  // The message may outlive the call if the session still holds it, so the handler that points
  // here must go first.
  g_signal_handlers_disconnect_by_data(message_, this);
  g_object_unref(message_);
  g_object_unref(session_);
  if (body_stream_ != nullptr) g_object_unref(body_stream_);
  // Destroying takes the source out of its context; dropping the reference alone would leave it
  // there to fire on a freed call.
  g_source_destroy(timeout_);
  g_source_unref(timeout_);
  g_object_unref(cancellable_);
}

void SoapCall::Cancel() {
  cancelled_ = true;
  g_cancellable_cancel(cancellable_);
}

// Refuses an answer that announces more than the bound before its body is read.
void SoapCall::OnGotHeaders(SoupMessage* message, gpointer self) {
  auto* call = static_cast<SoapCall*>(self);
  const goffset length = soup_message_headers_get_content_length(soup_message_get_response_headers(message));
  // An answer without a Content-Length gives 0 here and passes; the running check in OnRead bounds
  // it instead.
  if (length > static_cast<goffset>(call->body_limit_)) {
    call->too_large_ = true;
    g_cancellable_cancel(call->cancellable_);
  }
}

gboolean SoapCall::OnTimeout(gpointer self) {
  auto* call = static_cast<SoapCall*>(self);
  call->timed_out_ = true;
  g_cancellable_cancel(call->cancellable_);
  return G_SOURCE_REMOVE;
}

void SoapCall::OnSent(GObject* session, GAsyncResult* result, gpointer self) {
  auto* call = static_cast<SoapCall*>(self);
  GError* error = nullptr;
  call->body_stream_ = soup_session_send_finish(SOUP_SESSION(session), result, &error);
  if (call->body_stream_ == nullptr) {
    call->Fail(error);
    g_error_free(error);
    return;
  }
  call->ReadMore();
}

void SoapCall::ReadMore() {
  g_input_stream_read_bytes_async(body_stream_, kReadChunk, G_PRIORITY_DEFAULT, cancellable_, OnRead, this);
}

void SoapCall::OnRead(GObject* stream, GAsyncResult* result, gpointer self) {
  auto* call = static_cast<SoapCall*>(self);
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error);
  if (bytes == nullptr) {
    call->Fail(error);
    g_error_free(error);
    return;
  }
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (size > 0) {
    // Checked before appending, so body_ never exceeds the bound: with a bound of 100 and 90 bytes
    // held, a chunk of 10 fits and one of 11 ends the call.
    const bool fits = call->body_.size() + size <= call->body_limit_;
    if (fits) call->body_.append(data, size);
    g_bytes_unref(bytes);
    if (fits) {
      call->ReadMore();
    } else {
      call->Finish({CallFailure::kTooLarge, {}});
    }
    return;
  }
  g_bytes_unref(bytes);
  // An empty chunk is the end of the body. An HTTP error is refused by its status alone, without
  // reading its envelope.
  const guint status = soup_message_get_status(call->message_);
  if (status < 200 || status > 299) {
    call->Finish({CallFailure::kAnswer, {}});
    return;
  }
  SoapAnswer answer = ReadSoapAnswer(call->body_, call->action_);
  if (answer.status != SoapAnswer::Status::kOk) {
    call->Finish({CallFailure::kAnswer, {}});
    return;
  }
  call->Finish({CallFailure::kNone, std::move(answer.arguments)});
}

void SoapCall::Fail(const GError* error) {
  CallFailure failure = Classify(error);
  // The flags outrank the error, which for all three is just a cancellation. An announced length
  // over the bound would otherwise be reported as kNetwork.
  if (too_large_) {
    failure = CallFailure::kTooLarge;
  } else if (timed_out_) {
    failure = CallFailure::kNetwork;
  } else if (cancelled_) {
    failure = CallFailure::kCancelled;
  }
  Finish({failure, {}});
}

void SoapCall::Finish(CallOutcome outcome) {
  // The call still exists while done_ runs, so the owner can use the pointer to identify it. After
  // Finish returns, no caller may touch a member.
  if (done_) done_(this, std::move(outcome));
  delete this;
}

}  // namespace kv::controlpoint
