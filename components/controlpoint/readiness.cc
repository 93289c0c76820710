// When a server is reported ready: held back while its Browse and Search
// calls are still coming (a listing run would not see a ServerReady that
// lands while it goes on), and again, once the device answers a probe, after
// a listing whose calls failed for the network's reasons (refused, timed
// out, reset) rather than through the server's answer.
#include <algorithm>

#include "components/controlpoint/upnp_client.h"

namespace kv::controlpoint {

bool UpnpClient::Quiet(const Record& record, Clock::time_point now) const {
  return record.callers_in_flight == 0 && now - record.last_call_end >= kQuietBeforeReady;
}

void UpnpClient::RequestReady(const std::string& udn, Record& record) {
  record.ready_pending = true;
  ReadyIfDue(udn, record, Clock::now());
}

void UpnpClient::ReadyIfDue(const std::string& udn, Record& record, Clock::time_point now) {
  if (record.withdrawn || !Quiet(record, now)) return;
  // A new listing that has run to its end without such failures ends the series.
  if (record.relistings > 0 && !record.network_failed && record.last_call_end > record.last_relisting) {
    record.relistings = 0;
  }
  if (!record.ready_pending) return;
  record.ready_pending = false;
  events_.ServerReady(udn);
}

void UpnpClient::CallerBegins(Record& record) { ++record.callers_in_flight; }

void UpnpClient::CallerEnds(Record& record, CallFailure failure) {
  --record.callers_in_flight;
  const Clock::time_point now = Clock::now();
  record.last_call_end = now;
  if ((failure != CallFailure::kUnreachable && failure != CallFailure::kNetwork) || record.network_failed) return;
  record.network_failed = true;
  const auto back_off = std::chrono::seconds(record.relistings > 0 ? 1 << record.relistings : 0);
  record.next_probe = std::max(now, record.last_relisting + back_off);
}

void UpnpClient::ProbeAnswered(const std::string& udn, Record& record, bool answered) {
  if (!record.network_failed) return;
  const Clock::time_point now = Clock::now();
  if (!answered) {
    record.next_probe = now + kProbeSpacing;
    return;
  }
  if (!Quiet(record, now) || record.relistings >= kMaxRelistings || now < record.next_probe) return;
  record.network_failed = false;
  ++record.relistings;
  record.last_relisting = now;
  record.ready_pending = false;
  events_.ServerReady(udn);
}

}  // namespace kv::controlpoint
