/*
 * Turns Browse and Search calls into one PageRequest form and sends both through Answer, which
 * logs the request and lets the script reply. One mutex guards the log, the callback pointer and
 * the flags, and the script runs outside it. Result texts are lent, not given: the requesting
 * thread's own slot keeps its last text alive. Install makes the process's class factory return
 * this same object for each creation.
 */
#include "addon/listing/testing/fake_control_point.h"

#include <map>
#include <utility>

namespace kv::testing {
namespace {

std::string Text(BSTR text) { return kv::com::BstrToUtf8(text); }

// The calling thread's last result from the fake. Only the thread itself
// replaces it (at its next request to the same fake) or frees it (when it
// ends), so no other thread can free a text the thread still reads, however
// thread ids are reused.
ResultText& HeldResult(const FakeControlPoint* fake) {
  // Keyed by the fake's address, so a thread that uses two fakes holds a text of each, and a
  // request to one leaves the other's text alive.
  thread_local std::map<const FakeControlPoint*, ResultText> held;
  return held[fake];
}

}  // namespace

ResultText MakeResultText(std::string_view utf8) { return std::make_shared<const kv::com::Bstr>(utf8); }

kv::com::ComPtr<FakeControlPoint> FakeControlPoint::Create(PageScript script) {
  return kv::com::ComPtr<FakeControlPoint>::Adopt(new FakeControlPoint(std::move(script)));
}

HRESULT FakeControlPoint::StartDiscovery(int32_t) {
  std::lock_guard lock(mutex_);
  discovering_ = true;
  // A new start lifts the refusal that StopDiscovery put on requests.
  stopped_ = false;
  return S_OK;
}

HRESULT FakeControlPoint::StopDiscovery() {
  std::lock_guard lock(mutex_);
  discovering_ = false;
  stopped_ = true;
  callback_ = nullptr;
  return S_OK;
}

HRESULT FakeControlPoint::SetCallback(ControlPointCallback* callback) {
  std::lock_guard lock(mutex_);
  // Stored as a plain pointer without AddRef, so whoever sets the callback must keep it alive
  // while a test may still fetch and call it.
  callback_ = callback;
  return S_OK;
}

HRESULT FakeControlPoint::Browse(MediaDevice* device, BSTR object_id, BSTR browse_flag, BSTR filter,
                                 uint32_t starting_index, uint32_t requested_count, BSTR sort_criteria,
                                 BSTR* result, uint32_t* number_returned, uint32_t* total_matches,
                                 uint32_t* update_id) {
  PageRequest request;
  request.action = PageRequest::Action::kBrowse;
  request.device = device;
  request.objectId = Text(object_id);
  request.browseFlag = Text(browse_flag);
  request.filter = Text(filter);
  request.startingIndex = starting_index;
  request.requestedCount = requested_count;
  request.sortCriteria = Text(sort_criteria);
  return Answer(request, result, number_returned, total_matches, update_id);
}

HRESULT FakeControlPoint::Search(MediaDevice* device, BSTR container_id, BSTR search_criteria, BSTR filter,
                                 uint32_t starting_index, uint32_t requested_count, BSTR sort_criteria,
                                 BSTR* result, uint32_t* number_returned, uint32_t* total_matches,
                                 uint32_t* update_id) {
  PageRequest request;
  request.action = PageRequest::Action::kSearch;
  request.device = device;
  request.objectId = Text(container_id);
  request.searchCriteria = Text(search_criteria);
  request.filter = Text(filter);
  request.startingIndex = starting_index;
  request.requestedCount = requested_count;
  request.sortCriteria = Text(sort_criteria);
  return Answer(request, result, number_returned, total_matches, update_id);
}

HRESULT FakeControlPoint::Answer(const PageRequest& request, BSTR* result, uint32_t* number_returned,
                                 uint32_t* total_matches, uint32_t* update_id) {
  // Checked before anything is logged, so a call with a null output leaves no trace in requests().
  if (result == nullptr || number_returned == nullptr || total_matches == nullptr || update_id == nullptr) {
    return E_POINTER;
  }
  {
    // The lock ends with this block, so that scripts of several threads run at once and a script
    // may itself call requests() or other accessors, which take the same non-recursive mutex.
    std::lock_guard lock(mutex_);
    // Logged before the stop check, so that requests refused with E_ABORT are listed too.
    requests_.push_back(request);
    if (stopped_ && !answers_after_stop_) return E_ABORT;
  }
  PageReply reply = script_(request);
  // A failed reply leaves the outputs untouched and the thread's earlier text still held.
  if (FAILED(reply.hr)) return reply.hr;
  if (!reply.result) reply.result = MakeResultText("");
  *result = reply.result->Get();
  *number_returned = reply.numberReturned;
  *total_matches = reply.totalMatches;
  *update_id = 1;
  // Moving the shared pointer leaves the Bstr where it is, so the pointer just given out stays
  // good. The thread's previous text loses this reference here.
  HeldResult(this) = std::move(reply.result);
  return reply.hr;
}

std::vector<PageRequest> FakeControlPoint::requests() const {
  std::lock_guard lock(mutex_);
  // Copied under the lock, so the caller can read the list while other threads go on adding
  // requests.
  return requests_;
}

void FakeControlPoint::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void FakeControlPoint::SetAnswersAfterStop(bool answers) {
  std::lock_guard lock(mutex_);
  answers_after_stop_ = answers;
}

ControlPointCallback* FakeControlPoint::callback() const {
  std::lock_guard lock(mutex_);
  return callback_;
}

bool FakeControlPoint::discovering() const {
  std::lock_guard lock(mutex_);
  return discovering_;
}

std::unique_ptr<FakeControlPoint::Registration> FakeControlPoint::Install() {
  // Every creation hands out this one fake.
  auto self = kv::com::ComPtr<FakeControlPoint>::Share(this);
  auto factory = kv::com::MakeClassFactory([self] {
    // Each creation gives its caller a reference of its own, while the captured self keeps the
    // fake alive as long as the factory function exists.
    self->AddRef();
    return self.Get();
  });
  return std::make_unique<Registration>(kv::com::RegisterClassFactory(CLSID_ControlPoint, factory.Get()));
}

FakeControlPoint::Registration::~Registration() { kv::com::RevokeClassFactory(cookie_); }

kv::com::ComPtr<FakeMediaDevice> FakeMediaDevice::Create(std::string_view udn, std::string_view friendly_name,
                                                         std::string_view type) {
  return kv::com::ComPtr<FakeMediaDevice>::Adopt(new FakeMediaDevice(udn, friendly_name, type));
}

// The pointer lent is good only while the device lives, so a caller that needs the text longer
// must copy it.
HRESULT FakeMediaDevice::Give(const kv::com::Bstr& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = text.Get();
  return S_OK;
}

}  // namespace kv::testing
