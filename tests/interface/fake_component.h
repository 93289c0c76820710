// A control-point component for tests: registered in process for the
// component's class, it records what the add-on calls, lets the test play
// the component's notifications, and answers every Browse and Search with a
// failure, so listing runs end at once with empty lists.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "addon/discovery/control_point.h"
#include "platform/com/class_factory.h"

// The getters lend out the device's own strings without copying them: they stay valid while the
// device lives, and its destructor frees them, so a caller must not.
class FakeMediaDevice final : public MediaDevice {
 public:
  FakeMediaDevice(const std::string& type, const std::string& udn, const std::string& name)
      : type_(kv::com::AllocBstrFromUtf8(type)), udn_(kv::com::AllocBstrFromUtf8(udn)),
        name_(kv::com::AllocBstrFromUtf8(name)) {}
  ~FakeMediaDevice() {
    SysFreeString(type_);
    SysFreeString(udn_);
    SysFreeString(name_);
  }
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override { return refs_.Decrement(); }  // owned by the test
  HRESULT GetDeviceType(BSTR* out) override { return *out = type_, S_OK; }
  HRESULT GetUdn(BSTR* out) override { return *out = udn_, S_OK; }
  HRESULT GetFriendlyName(BSTR* out) override { return *out = name_, S_OK; }
  // References the add-on holds beyond the test's own.
  uint32_t ExtraReferences() {
    // Raising and lowering the count leaves it unchanged and reveals it; the one taken off is the
    // test's own reference.
    refs_.Increment();
    return refs_.Decrement() - 1;
  }

 private:
  kv::com::RefCount refs_;
  BSTR type_, udn_, name_;
};

// Lives on the heap, because the last Release deletes it. The callback is kept as a plain pointer
// without a reference, so it is usable only while the add-on's object exists.
class FakeControlPoint final : public ControlPoint {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_ControlPoint) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override {
    // The count is copied first, since the members are gone once the object has deleted itself.
    const uint32_t n = refs_.Decrement();
    if (n == 0) delete this;
    return n;
  }
  HRESULT StartDiscovery(int32_t flag) override { return Record("StartDiscovery(" + std::to_string(flag) + ")"); }
  // Forgets the callback, so callback() is null after a stop until SetCallback is called again.
  HRESULT StopDiscovery() override {
    callback_ = nullptr;
    return Record("StopDiscovery");
  }
  HRESULT SetCallback(ControlPointCallback* callback) override {
    callback_ = callback;
    return Record("SetCallback");
  }
  HRESULT Browse(MediaDevice*, BSTR, BSTR, BSTR, uint32_t, uint32_t, BSTR, BSTR*, uint32_t*, uint32_t*,
                 uint32_t*) override {
    // Counts the call and leaves the output arguments unwritten; the caller has just the failure
    // to go by.
    ++requests;
    return E_FAIL;
  }
  HRESULT Search(MediaDevice*, BSTR, BSTR, BSTR, uint32_t, uint32_t, BSTR, BSTR*, uint32_t*, uint32_t*,
                 uint32_t*) override {
    ++requests;
    return E_FAIL;
  }

  ControlPointCallback* callback() const { return callback_; }
  // Returns a copy made under the lock, so a test can look through it while the add-on records
  // further calls.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::atomic<int> requests{0};

 private:
  // Adds to the log under the lock and supplies the S_OK that the recorded methods return.
  HRESULT Record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    return S_OK;
  }
  kv::com::RefCount refs_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
  ControlPointCallback* callback_ = nullptr;
};

// Serves FakeControlPoint objects (or refuses, when failing) for the
// component's class while it is registered.
class FakeComponentFactory final : public IClassFactory {
 public:
  // Registers at construction, so the factory must exist before the add-on asks for the component,
  // and must outlive its use.
  explicit FakeComponentFactory(bool failing = false) : failing_(failing) {
    cookie_ = kv::com::RegisterClassFactory(CLSID_ControlPoint, this);
  }
  ~FakeComponentFactory() { kv::com::RevokeClassFactory(cookie_); }
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override { return refs_.Decrement(); }
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
    *out = nullptr;
    // *out is already null here, so a refused creation leaves no stale pointer with the caller.
    if (failing_) return E_FAIL;
    auto* created = new FakeControlPoint;
    last_ = created;
    const HRESULT hr = created->QueryInterface(iid, out);
    // Gives up the creator's reference. After a successful query the caller's is the one that
    // remains; for an unknown interface the count falls to zero and the object deletes itself.
    created->Release();
    return hr;
  }
  HRESULT LockServer(int32_t) override { return S_OK; }
  // The object made last, or null before the first. It carries no reference, so use it only while
  // the add-on still holds the component.
  FakeControlPoint* last() const { return last_; }

 private:
  kv::com::RefCount refs_;
  uint32_t cookie_;
  bool failing_;
  FakeControlPoint* last_ = nullptr;
};
