// The change watch: SystemUpdateID from GENA events where the server sends
// them and from a poll at the settings' interval; where the update ID stays
// the same, a cheap count that changes with the content (the TotalMatches of
// a one-item Search, or for a server without Search the children counted
// under the root). The polls also tell whether the device still answers.
#include <pugixml.hpp>

#include "components/controlpoint/upnp_client.h"

namespace kv::controlpoint {
namespace {

// TotalMatches counts all matches whatever number is requested, so asking for one item keeps the
// answer small.
constexpr char kCountCriteria[] = "upnp:class derivedfrom \"object.item\"";

// The root's direct children and what each says it holds: the number of
// objects under the root and one level further down.
std::optional<uint64_t> CountUnderRoot(const CallOutcome& outcome) {
  // Both arguments are needed; without them there is no count, and the last one stays in place.
  const std::optional<uint32_t> total = UnsignedArgument(outcome, "TotalMatches");
  auto result = outcome.arguments.find("Result");
  if (!total || result == outcome.arguments.end()) return std::nullopt;
  pugi::xml_document didl;
  if (!didl.load_buffer(result->second.data(), result->second.size())) return std::nullopt;
  uint64_t count = *total;
  // A child without the attribute adds 0. With a TotalMatches of 3 and child counts of 10, 5 and
  // none, the result is 18.
  for (pugi::xml_node child : didl.document_element().children()) count += child.attribute("childCount").as_ullong();
  return count;
}

}  // namespace

// Listens on the record's first proxy only, so proxies must not be empty. The flag keeps a second
// call from adding the handler again.
void UpnpClient::Subscribe(Record& record) {
  GUPnPServiceProxy* directory = record.proxies.front().directory;
  if (record.subscribed || directory == nullptr) return;
  // Added before subscribing, so that the first event already finds its handler.
  gupnp_service_proxy_add_notify(directory, "SystemUpdateID", G_TYPE_UINT, OnUpdateIdEvent, this);
  gupnp_service_proxy_set_subscribed(directory, TRUE);
  record.subscribed = true;
}

void UpnpClient::OnUpdateIdEvent(GUPnPServiceProxy* proxy, const char*, GValue* value, gpointer self) {
  auto* client = static_cast<UpnpClient*>(self);
  // The event names the proxy and not the device, so the record is looked up by its first proxy;
  // an event from one that no record has in front is dropped.
  for (auto& [udn, record] : client->records_) {
    if (record.proxies.front().directory == proxy) {
      client->UpdateIdSeen(udn, g_value_get_uint(value));
      return;
    }
  }
}

void UpnpClient::PollIfDue(const std::string& udn, Record& record, Clock::time_point now) {
  // A probe is sent through the same action as the poll but on its own schedule, so recovery after
  // a network failure works even with polling turned off.
  const bool probe_due = record.network_failed && !record.withdrawn && record.relistings < kMaxRelistings &&
                         now >= record.next_probe && Quiet(record, now);
  const bool poll_due = settings_.poll_interval.count() > 0 && now >= record.next_poll;
  if (probe_due || poll_due) Poll(udn, record);
}

void UpnpClient::Poll(const std::string& udn, Record& record) {
  // One poll at a time for each record: PollIfDue may find it due again while the answer is still
  // coming.
  if (record.polling) return;
  record.polling = StartAction(udn, {"GetSystemUpdateID", {}}, kSmallAnswerLimit,
                               [this, udn](CallOutcome outcome) { Polled(udn, outcome); });
}

void UpnpClient::Polled(const std::string& udn, const CallOutcome& outcome) {
  // Looked up afresh, since the record may have been removed while the call ran.
  auto it = records_.find(udn);
  if (it == records_.end() || outcome.failure == CallFailure::kCancelled) return;
  Record& record = it->second;
  record.polling = false;
  const Clock::time_point now = Clock::now();
  // Counted from the outcome and not from the sending, so a slow device is not asked again at
  // once.
  record.next_poll = now + settings_.poll_interval;
  // Any answer, a fault too, shows that the device is there.
  const bool answered = outcome.failure == CallFailure::kNone || outcome.failure == CallFailure::kAnswer;
  if (outcome.failure == CallFailure::kUnreachable) {
    record.next_poll = now + kRecheckAfterRefusal;
    // Counts refusals since the last answer. A timeout neither adds to the count nor clears it;
    // only an answer sets it back to zero.
    if (++record.refused_polls >= kRefusedPollsToWithdraw && !record.withdrawn) Withdraw(record);
  } else if (answered) {
    record.refused_polls = 0;
    if (record.withdrawn) {
      Reinstate(udn, record);
      return;
    }
  }
  // Told of failures too, as they push the next probe back.
  ProbeAnswered(udn, record, answered);
  const std::optional<uint32_t> id = UnsignedArgument(outcome, "Id");
  if (!id) return;
  // Must be taken before UpdateIdSeen stores the new ID, after which the two would always be
  // equal. With 7 stored, an answer of 7 leads to a count and 8 to a ready request; the first ID
  // ever seen leads to neither.
  const bool unchanged = record.update_id == id;
  UpdateIdSeen(udn, *id);
  if (unchanged) ProbeCount(udn, record);
}

void UpnpClient::ProbeCount(const std::string& udn, Record& record) {
  auto counted = [this, udn](CallOutcome outcome) {
    auto it = records_.find(udn);
    if (it == records_.end() || outcome.failure == CallFailure::kCancelled) return;
    Record& record = it->second;
    // An answer that is a refusal means Search does not work here; network failures leave the flag
    // alone, as they say nothing about it.
    if (record.search_usable && outcome.failure == CallFailure::kAnswer) {
      record.search_usable = false;  // no Search: count under the root from the next poll on
      return;
    }
    std::optional<uint64_t> count;
    if (!record.search_usable) {
      count = CountUnderRoot(outcome);
    } else if (const std::optional<uint32_t> matches = UnsignedArgument(outcome, "TotalMatches")) {
      count = *matches;
    }
    if (count) CountSeen(udn, *count);
  };
  // The Browse asks for all children, which is what a RequestedCount of 0 means in
  // ContentDirectory, because their child counts have to be added up.
  const SoapAction action = record.search_usable ? SoapAction{"Search",
                                                              {{"ContainerID", std::string("0")},
                                                               {"SearchCriteria", std::string(kCountCriteria)},
                                                               {"Filter", std::string()},
                                                               {"StartingIndex", 0u},
                                                               {"RequestedCount", 1u},
                                                               {"SortCriteria", std::string()}}}
                                                 : SoapAction{"Browse",
                                                              {{"ObjectID", std::string("0")},
                                                               {"BrowseFlag", std::string("BrowseDirectChildren")},
                                                               {"Filter", std::string("@childCount")},
                                                               {"StartingIndex", 0u},
                                                               {"RequestedCount", 0u},
                                                               {"SortCriteria", std::string()}}};
  // The Browse answer grows with the number of children under the root, so the bound is wider than
  // the poll's.
  StartAction(udn, action, kSmallAnswerLimit * 4, std::move(counted));
}

// The record must exist, as at() throws otherwise. The first count is only the base for later
// ones: 120 alone does nothing, 121 after it requests a ready.
void UpnpClient::CountSeen(const std::string& udn, uint64_t count) {
  Record& record = records_.at(udn);
  const bool changed = record.content_count.has_value() && *record.content_count != count;
  record.content_count = count;
  if (changed) RequestReady(udn, record);
}

void UpnpClient::UpdateIdSeen(const std::string& udn, uint32_t id) {
  auto it = records_.find(udn);
  if (it == records_.end()) return;
  Record& record = it->second;
  const bool changed = record.update_id.has_value() && *record.update_id != id;
  record.update_id = id;
  if (!changed) return;
  // Keeping the old count would report one change twice: once for the new ID and again when the
  // next count differs.
  record.content_count.reset();  // measured afresh from the new content
  // May only mark the record: ReadyIfDue holds the event back until the server's calls have been
  // quiet long enough.
  RequestReady(udn, record);
}

}  // namespace kv::controlpoint
