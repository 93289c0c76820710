// FakeControlPoint: a control-point component for tests and benchmarks that
// answers Browse and Search from a script and records every request.
//
// Install registers a class factory for CLSID_ControlPoint in this process
// that hands out one fake, so StartComponent (and KVUPNP_Start) create it as
// they would create the real component. The fake also keeps the callback it
// is given, for tests that play the component's notifications, and makes
// FakeMediaDevice objects to report.
//
// Threads: Browse and Search may be called from any number of threads at
// once; the script is called on the requesting thread and must be
// thread-safe. A result text stays valid until that thread's next request
// to the same fake (or the thread's end), as the component's contract says.
// After StopDiscovery every request fails with E_ABORT, unless the fake is
// told to go on answering (a component slow to stop).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "components/controlpoint/control_point.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/object.h"

namespace kv::testing {

struct PageRequest {
  enum class Action { kBrowse, kSearch };
  Action action = Action::kBrowse;
  MediaDevice* device = nullptr;
  std::string objectId;  // Browse: ObjectID; Search: ContainerID
  std::string browseFlag;  // Browse only
  std::string searchCriteria;  // Search only
  std::string filter;
  uint32_t startingIndex = 0;
  uint32_t requestedCount = 0;
  std::string sortCriteria;
};

// A result text shared between replies (a page served many times is made
// once).
using ResultText = std::shared_ptr<const kv::com::Bstr>;
ResultText MakeResultText(std::string_view utf8);

struct PageReply {
  HRESULT hr = S_OK;
  ResultText result;  // null gives an empty text
  uint32_t numberReturned = 0;
  uint32_t totalMatches = 0;
};

using PageScript = std::function<PageReply(const PageRequest&)>;

class FakeControlPoint final : public kv::com::Object<ControlPoint> {
 public:
  static kv::com::ComPtr<FakeControlPoint> Create(PageScript script);

  HRESULT StartDiscovery(int32_t flag) override;
  HRESULT StopDiscovery() override;
  HRESULT SetCallback(ControlPointCallback* callback) override;
  HRESULT Browse(MediaDevice* device, BSTR object_id, BSTR browse_flag, BSTR filter, uint32_t starting_index,
                 uint32_t requested_count, BSTR sort_criteria, BSTR* result, uint32_t* number_returned,
                 uint32_t* total_matches, uint32_t* update_id) override;
  HRESULT Search(MediaDevice* device, BSTR container_id, BSTR search_criteria, BSTR filter,
                 uint32_t starting_index, uint32_t requested_count, BSTR sort_criteria, BSTR* result,
                 uint32_t* number_returned, uint32_t* total_matches, uint32_t* update_id) override;

  // Every request so far, in the order they arrived.
  std::vector<PageRequest> requests() const;
  void ClearRequests();
  // When true, requests are still answered after StopDiscovery.
  void SetAnswersAfterStop(bool answers);
  // The callback last set (null before SetCallback or after StopDiscovery).
  ControlPointCallback* callback() const;
  bool discovering() const;

  // Registers a factory handing out this fake for CLSID_ControlPoint until
  // the returned registration is destroyed.
  class Registration {
   public:
    explicit Registration(uint32_t cookie) : cookie_(cookie) {}
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration();

   private:
    uint32_t cookie_;
  };
  std::unique_ptr<Registration> Install();

 private:
  explicit FakeControlPoint(PageScript script) : script_(std::move(script)) {}
  ~FakeControlPoint() = default;
  HRESULT Answer(const PageRequest& request, BSTR* result, uint32_t* number_returned, uint32_t* total_matches,
                 uint32_t* update_id);

  const PageScript script_;
  mutable std::mutex mutex_;
  std::vector<PageRequest> requests_;
  ControlPointCallback* callback_ = nullptr;
  bool discovering_ = false;
  bool stopped_ = false;
  bool answers_after_stop_ = false;
};

// A device the fake can report: type, UDN and friendly name are fixed.
class FakeMediaDevice final : public kv::com::Object<MediaDevice> {
 public:
  static kv::com::ComPtr<FakeMediaDevice> Create(std::string_view udn, std::string_view friendly_name,
                                                 std::string_view type = "urn:schemas-upnp-org:device:MediaServer:1");

  HRESULT GetDeviceType(BSTR* type) override { return Give(type_, type); }
  HRESULT GetUdn(BSTR* udn) override { return Give(udn_, udn); }
  HRESULT GetFriendlyName(BSTR* name) override { return Give(name_, name); }

 private:
  FakeMediaDevice(std::string_view udn, std::string_view name, std::string_view type)
      : udn_(udn), name_(name), type_(type) {}
  ~FakeMediaDevice() = default;
  // The device's own string, not to be freed by the caller.
  static HRESULT Give(const kv::com::Bstr& text, BSTR* out);

  const kv::com::Bstr udn_, name_, type_;
};

}  // namespace kv::testing
