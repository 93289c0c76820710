// What the component's lab tests share: the component loaded from the
// build as the add-on loads it, a callback that records what it reports,
// a Search of one page, and SOAP answers for scripted fake servers.
//
// RecordingCallback is thread-safe; the rest are plain functions.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "components/controlpoint/control_point.h"

namespace kv::controlpoint::lab {

// The component, created through the built library's DllGetClassObject; null on failure.
kv::com::ComPtr<ControlPoint> CreateComponent();

class RecordingCallback final : public ControlPointCallback {
 public:
  struct Event {
    int32_t kind;
    std::string type, udn, name;
  };

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT Notify3(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { return S_OK; }
  HRESULT Notify4(int32_t, int32_t, int32_t) override { return S_OK; }
  HRESULT Notify6(int32_t, int32_t) override { return S_OK; }
  HRESULT Notify7(int32_t, int32_t) override { return S_OK; }
  HRESULT Notify8(int32_t, int32_t) override { return S_OK; }
  HRESULT OnServerReady(BSTR udn, int32_t) override;
  HRESULT OnDeviceEvent(int32_t kind, MediaDevice* device) override;

  // Waits until done(events, ready) holds (checked under the lock); false after the limit.
  template <typename Done>
  bool WaitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(events_, ready_); });
  }
  // The device last reported added.
  kv::com::ComPtr<MediaDevice> device();
  std::vector<Event> events();
  std::vector<std::string> ready();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::vector<std::string> ready_;
  kv::com::ComPtr<MediaDevice> device_;
};

// A component discovering, with a recording callback set: made, started and
// given the callback in that order. The callback outlives the component
// (members end in reverse order). cp is null when no component was made.
struct DiscoveringComponent {
  DiscoveringComponent();
  RecordingCallback callback;
  kv::com::ComPtr<ControlPoint> cp;
  HRESULT started = E_FAIL;  // what StartDiscovery answered
};

struct Page {
  HRESULT status = E_FAIL;
  std::string result;
  uint32_t returned = 0, total = 0;
};

// Search of container "0" with criteria, filter "*", from index 0, up to 1000.
Page SearchPage(ControlPoint* cp, MediaDevice* device, const char* criteria);
// Browse of the children of container "0", from index 0, up to 1000.
Page BrowseRoot(ControlPoint* cp, MediaDevice* device);

// A whole HTTP response carrying the SOAP answer to action with these
// out-arguments, their values put in as they stand (escape them yourself).
std::string SoapResponse(const std::string& action, const std::vector<std::pair<std::string, std::string>>& arguments);
// A whole HTTP 500 response carrying a UPnP fault with this error code.
std::string SoapFault(int code);
// The action a SOAP request calls ("Search", "Browse", ...), from its SOAPAction header.
std::string ActionOf(const std::string& request);

}  // namespace kv::controlpoint::lab
