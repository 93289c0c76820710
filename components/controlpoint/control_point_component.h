// ControlPoint on GUPnP: the component the add-on creates in process.
//
// StartDiscovery starts one main-loop thread that does all UPnP work
// (UpnpClient) and calls the callback: OnDeviceEvent for each MediaServer
// device added or removed, OnServerReady once its ContentDirectory can be
// called, again whenever its content changes (its SystemUpdateID, or an
// item count where that stays), and again once it answers after a listing
// failed for the network's reasons. Browse and Search
// may be called from any number of threads at once: each is marshalled onto
// the loop thread and its caller waits for its own answer. StopDiscovery
// fails every outstanding action at once and returns when the loop thread
// has ended, so no callback runs afterwards. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "components/controlpoint/control_point.h"
#include "platform/com/object.h"
#include "components/controlpoint/upnp_client.h"
#include "components/controlpoint/main_loop.h"
#include "components/controlpoint/settings.h"

namespace kv::controlpoint {

class ControlPointComponent final : public kv::com::Object<ControlPoint>, private ServerEvents {
 public:
  ControlPointComponent();
  ControlPointComponent(const ControlPointComponent&) = delete;
  ControlPointComponent& operator=(const ControlPointComponent&) = delete;

  // S_FALSE when discovery runs already.
  HRESULT StartDiscovery(int32_t flag) override;
  HRESULT StopDiscovery() override;
  HRESULT SetCallback(ControlPointCallback* callback) override;
  // Both fail with E_POINTER for a missing out-argument, E_INVALIDARG for a
  // device of another component, E_ABORT once StopDiscovery has begun or the
  // wait ends, E_FAIL when the server fails, times out or answers too much.
  // The Result string stays valid until this thread's next Browse or Search
  // on this component.
  HRESULT Browse(MediaDevice* device, BSTR object_id, BSTR browse_flag, BSTR filter, uint32_t starting_index,
                 uint32_t requested_count, BSTR sort_criteria, BSTR* result, uint32_t* number_returned,
                 uint32_t* total_matches, uint32_t* update_id) override;
  HRESULT Search(MediaDevice* device, BSTR container_id, BSTR search_criteria, BSTR filter, uint32_t starting_index,
                 uint32_t requested_count, BSTR sort_criteria, BSTR* result, uint32_t* number_returned,
                 uint32_t* total_matches, uint32_t* update_id) override;

 private:
  ~ControlPointComponent();

  void DeviceAdded(Device* device) override;
  void DeviceRemoved(Device* device) override;
  void ServerReady(const std::string& udn) override;

  HRESULT Perform(MediaDevice* device, ActionRequest request, BSTR* result, uint32_t* number_returned,
                  uint32_t* total_matches, uint32_t* update_id);

  const uint64_t serial_;  // tells this component's per-thread results from another's
  std::atomic<ControlPointCallback*> callback_{nullptr};
  std::mutex lifecycle_mutex_;  // StartDiscovery and StopDiscovery, one at a time
  MainLoop loop_;
  Settings settings_;
  std::unique_ptr<UpnpClient> client_;  // lives on the loop thread
  // Devices found while no callback was set, reported once one is (loop thread).
  struct HeldDevice {
    kv::com::ComPtr<Device> device;
    bool ready;
  };
  std::vector<HeldDevice> held_;
  void ReportHeld();

  std::mutex calls_mutex_;
  bool accepting_calls_ = false;
  std::set<std::shared_ptr<PendingCall>> calls_;
};

}  // namespace kv::controlpoint
