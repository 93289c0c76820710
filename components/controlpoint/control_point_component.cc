/*
 * Carries Browse and Search from the calling threads to one loop thread, and discovery news from
 * that thread to the callback. Both actions go through Perform, which registers a PendingCall,
 * posts the work and blocks until the client, StopDiscovery or the time limit ends the wait.
 * Devices found before a callback is set wait in held_, which belongs to the loop thread, until
 * ReportHeld delivers them. calls_mutex_ guards the outstanding calls and the flag that admits new
 * ones.
 */
#include "components/controlpoint/control_point_component.h"

#include <unordered_map>
#include <utility>

namespace kv::controlpoint {
namespace {

// Incremented before use, so the first component gets 1. Unlike an address, a serial is not reused
// by a later component, which therefore cannot pick up a dead one's strings.
std::atomic<uint64_t> last_serial{0};

// The last Result string of each component on this thread, freed by the
// next call or when the thread ends.
class ThreadResults {
 public:
  ThreadResults() = default;
  // A copy would hold the same BSTRs and free them a second time.
  ThreadResults(const ThreadResults&) = delete;
  ThreadResults& operator=(const ThreadResults&) = delete;
  ~ThreadResults() {
    for (auto& [serial, text] : results_) SysFreeString(text);
  }
  // Replaces the component's string by a new one made from utf8; null when out of memory.
  BSTR Replace(uint64_t serial, std::string_view utf8) {
    // The first call for a serial inserts a null slot, which SysFreeString ignores. The old string
    // goes before the new one is made, so a failed allocation leaves null and the earlier result
    // is gone too.
    BSTR& slot = results_[serial];
    SysFreeString(slot);
    slot = kv::com::AllocBstrFromUtf8(utf8);
    return slot;
  }

 private:
  std::unordered_map<uint64_t, BSTR> results_;
};

// One instance per thread, so Replace needs no lock and cannot free a string that another thread
// is still reading.
thread_local ThreadResults thread_results;

std::string Text(BSTR text) { return kv::com::BstrToUtf8(text); }

}  // namespace

ControlPointComponent::ControlPointComponent() : serial_(++last_serial) {}

ControlPointComponent::~ControlPointComponent() { StopDiscovery(); }

HRESULT ControlPointComponent::StartDiscovery(int32_t) {
  std::lock_guard lifecycle(lifecycle_mutex_);
  settings_ = Settings::FromEnvironment();
  const bool started = loop_.Start([this] { client_ = std::make_unique<UpnpClient>(settings_, static_cast<ServerEvents&>(*this)); },
                                   [this] {
                                     client_.reset();
                                     held_.clear();
                                   });
  if (!started) return S_FALSE;
  std::lock_guard lock(calls_mutex_);
  accepting_calls_ = true;
  return S_OK;
}

HRESULT ControlPointComponent::StopDiscovery() {
  std::lock_guard lifecycle(lifecycle_mutex_);
  if (loop_.IsLoopThread()) return E_UNEXPECTED;  // a callback cannot wait for its own thread
  std::set<std::shared_ptr<PendingCall>> calls;
  {
    std::lock_guard lock(calls_mutex_);
    accepting_calls_ = false;
    // Emptying the set in the same locked step that clears the flag leaves no gap for a call to be
    // admitted and missed. Fail then runs without the lock, which the woken callers need to erase
    // their entries.
    calls.swap(calls_);
  }
  for (const auto& call : calls) call->Fail(E_ABORT);
  // Cleared before the loop ends, so an event still handled there finds no callback; a device
  // added now only goes into held_, which the teardown step clears.
  callback_.store(nullptr);
  loop_.Stop();
  return S_OK;
}

HRESULT ControlPointComponent::SetCallback(ControlPointCallback* callback) {
  callback_.store(callback);
  // held_ has no lock of its own, so the report is posted to the loop thread instead of run here.
  if (callback != nullptr) loop_.Post([this] { ReportHeld(); });
  return S_OK;
}

void ControlPointComponent::ReportHeld() {
  ControlPointCallback* callback = callback_.load();
  if (callback == nullptr) return;
  // The list must be moved out first: ServerReady searches held_, and an entry still there would
  // only be marked ready again, without any call to the callback.
  std::vector<HeldDevice> held = std::move(held_);
  held_.clear();
  for (HeldDevice& entry : held) {
    callback->OnDeviceEvent(::DeviceAdded, entry.device.Get());
    if (entry.ready) ServerReady(entry.device->udn());
  }
}

void ControlPointComponent::DeviceAdded(Device* device) {
  // A device found after SetCallback but before the posted ReportHeld runs is reported at once,
  // ahead of older held ones, so the order of discovery is not guaranteed.
  if (ControlPointCallback* callback = callback_.load()) {
    callback->OnDeviceEvent(::DeviceAdded, device);
  } else {
    held_.push_back({kv::com::ComPtr<Device>::Share(device), false});
  }
}

void ControlPointComponent::DeviceRemoved(Device* device) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->device.Get() == device) {  // never reported: nothing to take back
      held_.erase(it);
      return;
    }
  }
  if (ControlPointCallback* callback = callback_.load()) callback->OnDeviceEvent(::DeviceRemoved, device);
}

void ControlPointComponent::ServerReady(const std::string& udn) {
  // Searched even when a callback is set, because ReportHeld may still be queued and a device must
  // be announced as added before it is ready. Repeated ready events for a held device merge into
  // one flag.
  for (HeldDevice& entry : held_) {
    if (entry.device->udn() == udn) {
      entry.ready = true;
      return;
    }
  }
  ControlPointCallback* callback = callback_.load();
  if (callback == nullptr) return;
  kv::com::Bstr text(udn);
  callback->OnServerReady(text.Get(), 0);
}

HRESULT ControlPointComponent::Browse(MediaDevice* device, BSTR object_id, BSTR browse_flag, BSTR filter,
                                      uint32_t starting_index, uint32_t requested_count, BSTR sort_criteria,
                                      BSTR* result, uint32_t* number_returned, uint32_t* total_matches,
                                      uint32_t* update_id) {
  // The texts are converted on the caller's thread, so the request does not depend on the caller's
  // BSTRs. UPnP expects arguments in their declared order, so keep this sequence; Perform fills in
  // the udn.
  ActionRequest request{{},
                        {"Browse",
                         {{"ObjectID", Text(object_id)},
                          {"BrowseFlag", Text(browse_flag)},
                          {"Filter", Text(filter)},
                          {"StartingIndex", starting_index},
                          {"RequestedCount", requested_count},
                          {"SortCriteria", Text(sort_criteria)}}}};
  return Perform(device, std::move(request), result, number_returned, total_matches, update_id);
}

HRESULT ControlPointComponent::Search(MediaDevice* device, BSTR container_id, BSTR search_criteria, BSTR filter,
                                      uint32_t starting_index, uint32_t requested_count, BSTR sort_criteria,
                                      BSTR* result, uint32_t* number_returned, uint32_t* total_matches,
                                      uint32_t* update_id) {
  ActionRequest request{{},
                        {"Search",
                         {{"ContainerID", Text(container_id)},
                          {"SearchCriteria", Text(search_criteria)},
                          {"Filter", Text(filter)},
                          {"StartingIndex", starting_index},
                          {"RequestedCount", requested_count},
                          {"SortCriteria", Text(sort_criteria)}}}};
  return Perform(device, std::move(request), result, number_returned, total_matches, update_id);
}

HRESULT ControlPointComponent::Perform(MediaDevice* device, ActionRequest request, BSTR* result,
                                       uint32_t* number_returned, uint32_t* total_matches, uint32_t* update_id) {
  if (device == nullptr || result == nullptr || number_returned == nullptr) return E_POINTER;
  kv::com::ComPtr<Device> ours;
  // Asking for the component's own interface turns a foreign MediaDevice into an error where a
  // plain cast would go wrong.
  if (FAILED(device->QueryInterface(IID_ComponentDevice, ours.PutVoid())) || !ours) return E_INVALIDARG;
  if (loop_.IsLoopThread()) return E_UNEXPECTED;  // the loop cannot wait for itself
  request.udn = ours->udn();

  // Shared by this thread, calls_ and the posted task, so a task that runs after the wait has
  // given up still has a valid object to answer.
  auto pending = std::make_shared<PendingCall>();
  {
    std::lock_guard lock(calls_mutex_);
    if (!accepting_calls_) return E_ABORT;
    calls_.insert(pending);
  }
  const bool posted = loop_.Post([this, request = std::move(request), pending] {
    if (client_) {
      client_->Call(request, pending);
    } else {
      pending->Fail(E_ABORT);  // run while discovery is being torn down
    }
  });
  if (!posted) pending->Fail(E_ABORT);
  // The loop's own timeout ends the action first; this bound only guards the wait.
  ActionAnswer answer = pending->Wait(settings_.action_timeout + std::chrono::seconds(2));
  {
    std::lock_guard lock(calls_mutex_);
    // Does nothing when StopDiscovery has already swapped the entry out.
    calls_.erase(pending);
  }
  if (FAILED(answer.status)) return answer.status;
  // Done on the calling thread, because the string must land in that thread's results. A failed
  // action has returned by now, so it leaves the previous string valid and the out-arguments
  // untouched.
  BSTR text = thread_results.Replace(serial_, answer.result);
  if (text == nullptr) return E_OUTOFMEMORY;
  *result = text;
  *number_returned = answer.number_returned;
  if (total_matches != nullptr) *total_matches = answer.total_matches;
  if (update_id != nullptr) *update_id = answer.update_id;
  return S_OK;
}

}  // namespace kv::controlpoint
