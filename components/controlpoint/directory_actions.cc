// The ContentDirectory actions in flight: callers' Browse and Search, and
// the client's own polls, each a SoapCall to the device's control URL.
#include "components/controlpoint/upnp_client.h"

#include <charconv>
#include <chrono>
#include <utility>

namespace kv::controlpoint {
namespace {

// The largest SOAP answer read for a Result of max_result bytes: escaping
// makes a character up to six (&quot;), plus room for the envelope.
size_t AnswerLimit(size_t max_result) { return max_result * 6 + (64 << 10); }

}  // namespace

// Gives nullopt for an argument that is missing, blank, not wholly digits or above 32 bits. "
// 12\n" is trimmed to 12, while "-1" and "4294967296" are refused.
std::optional<uint32_t> UnsignedArgument(const CallOutcome& outcome, const std::string& name) {
  auto it = outcome.arguments.find(name);
  if (it == outcome.arguments.end()) return std::nullopt;
  std::string_view text = it->second;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit without an error, so "12a" is caught only by comparing
  // end.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Returns false when the UDN has no record, its front proxy has no ContentDirectory, or the call
// can't be started. It doesn't look at withdrawn; Call checks that for callers.
bool UpnpClient::StartAction(const std::string& udn, const SoapAction& action, size_t body_limit,
                             std::function<void(CallOutcome)> done) {
  auto it = records_.find(udn);
  if (it == records_.end()) return false;
  // front() is valid because DropProxies erases a record as soon as its proxies run out.
  GUPnPServiceProxy* directory = it->second.proxies.front().directory;
  if (directory == nullptr) return false;
  GUPnPServiceInfo* info = GUPNP_SERVICE_INFO(directory);
  SoapTarget target;
  target.session = gupnp_context_get_session(gupnp_service_info_get_context(info));
  char* url = gupnp_service_info_get_control_url(info);
  target.control_url = url != nullptr ? url : "";
  g_free(url);
  const char* type = gupnp_service_info_get_service_type(info);
  target.service_type = type != nullptr ? type : kContentDirectoryType;

  auto finished = [this, done = std::move(done)](SoapCall* call, CallOutcome outcome) {
    // Taken out of calls_ first, so done never sees the finished call listed. This relies on
    // finished running after Start has returned: otherwise the insert below would follow the erase
    // and leave a stale entry.
    calls_.erase(call);
    done(std::move(outcome));
  };
  SoapCall* call = SoapCall::Start(target, action, body_limit, settings_.action_timeout, std::move(finished));
  if (call == nullptr) return false;
  calls_.insert(call);
  return true;
}

void UpnpClient::Call(const ActionRequest& request, std::shared_ptr<PendingCall> pending) {
  if (pending->Finished()) return;  // the caller has given up already
  auto it = records_.find(request.udn);
  if (it == records_.end() || it->second.withdrawn) {
    pending->Fail(E_FAIL);
    return;
  }
  // Holds the UDN and not the record, which may be erased while the call is in flight. The shared
  // pending stays valid even if its caller has stopped waiting.
  auto done = [this, udn = request.udn, pending](CallOutcome outcome) {
    // The record's bookkeeping ends before Answer wakes the caller.
    if (auto record = records_.find(udn); record != records_.end()) CallerEnds(record->second, outcome.failure);
    Answer(outcome, *pending);
  };
  if (!StartAction(request.udn, request.action, AnswerLimit(settings_.max_result_bytes), std::move(done))) {
    pending->Fail(E_FAIL);
    return;
  }
  // Reached only once the call has started, so each CallerBegins is paired with the CallerEnds in
  // done.
  CallerBegins(it->second);
}

// Cancellation gives E_ABORT, any other failure E_FAIL. An answer without Result or a readable
// NumberReturned counts as a failure too.
void UpnpClient::Answer(const CallOutcome& outcome, PendingCall& pending) const {
  if (outcome.failure == CallFailure::kCancelled) {
    pending.Fail(E_ABORT);
    return;
  }
  auto result = outcome.arguments.find("Result");
  const std::optional<uint32_t> returned = UnsignedArgument(outcome, "NumberReturned");
  // The size is checked again because AnswerLimit bounds the whole escaped body: with a maximum of
  // 1000 bytes it lets 71536 through, so an unescaped Result of 5000 would fit and is refused only
  // here.
  if (outcome.failure != CallFailure::kNone || result == outcome.arguments.end() || !returned ||
      result->second.size() > settings_.max_result_bytes) {
    pending.Fail(E_FAIL);
    return;
  }
  ActionAnswer answer;
  answer.status = S_OK;
  answer.result = result->second;
  answer.number_returned = *returned;
  // Optional in practice: a server that leaves them out still answers.
  answer.total_matches = UnsignedArgument(outcome, "TotalMatches").value_or(0);
  answer.update_id = UnsignedArgument(outcome, "UpdateID").value_or(0);
  pending.Finish(std::move(answer));
}

}  // namespace kv::controlpoint
