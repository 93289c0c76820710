#include "addon/session/addon_context.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "addon/listing/listing_run.h"
#include "addon/session/component.h"
#include "addon/session/friendly_name.h"
#include "platform/text/ascii.h"

namespace {

constexpr std::string_view kMediaServerType = "urn:schemas-upnp-org:device:MediaServer:1";

// A device getter's text; the BSTR belongs to the device and is not freed.
template <typename Getter>
std::string ReadDeviceText(MediaDevice* device, Getter getter) {
  BSTR text = nullptr;
  (device->*getter)(&text);
  return kv::com::BstrToUtf8(text);
}

}  // namespace

AddonContext::~AddonContext() {
  {
    std::lock_guard lock(servers_mutex_);
    servers_.clear();  // runs still going keep their own entries alive
  }
  // Asks every run to stop at its next request or item, and stops the
  // component when this was the last started context, so that the runs'
  // outstanding requests fail promptly; then waits for every run.
  listing_threads_.RequestStopAll();
  if (started_) ReleaseComponent();
  listing_threads_.JoinAll();
}

void AddonContext::Start(ListingDoneCallback listing_done, ServerRemovedCallback server_removed, int32_t user) {
  // The callbacks are stored before the component may call back, so that
  // every entry it reports gets them.
  listingDone_ = listing_done;
  serverRemoved_ = server_removed;
  callbackUser_ = user;
  const bool counted = !started_;
  started_ = true;
  if (!StartComponent(this, counted)) {
    listingDone_ = nullptr;
    serverRemoved_ = nullptr;
    callbackUser_ = 0;
  }
}

int32_t AddonContext::ServerCount() const {
  std::lock_guard lock(servers_mutex_);
  return static_cast<int32_t>(servers_.size());
}

const char* AddonContext::ServerName(int32_t index) const {
  std::lock_guard lock(servers_mutex_);
  if (index < 0 || static_cast<size_t>(index) >= servers_.size()) return nullptr;
  return servers_[static_cast<size_t>(index)]->displayName().c_str();
}

std::shared_ptr<MediaServerEntry> AddonContext::FindSelectedServer() const {
  std::lock_guard lock(servers_mutex_);
  if (servers_.empty()) return nullptr;
  for (const auto& entry : servers_) {
    if (entry->displayName() == selectedServer_) return entry;
  }
  return servers_.back();
}

bool AddonContext::AddServerIfAbsent(const std::string& udn, const std::string& display_name,
                                     kv::com::ComPtr<MediaDevice> device) {
  std::lock_guard lock(servers_mutex_);
  const auto taken = [this](const std::string& name) {
    return std::any_of(servers_.begin(), servers_.end(), [&](const auto& e) { return e->displayName() == name; });
  };
  for (const auto& e : servers_) {
    if (e->udn() == udn) return false;
  }
  std::string name = display_name;
  // The list holds fewer names than the suffixes tried, so one is free.
  for (size_t n = 2; taken(name); ++n) name = display_name + " (" + std::to_string(n) + ")";
  servers_.push_back(std::make_shared<MediaServerEntry>(std::move(name), udn, std::move(device), listingDone_.load(),
                                                        callbackUser_.load()));
  return true;
}

std::shared_ptr<MediaServerEntry> AddonContext::FindServerByUdn(const std::string& udn) const {
  std::lock_guard lock(servers_mutex_);
  for (const auto& entry : servers_) {
    if (entry->udn() == udn) return entry;
  }
  return nullptr;
}

bool AddonContext::RemoveServer(const std::string& udn) {
  std::shared_ptr<MediaServerEntry> removed;  // freed outside the lock
  std::lock_guard lock(servers_mutex_);
  auto it = std::find_if(servers_.begin(), servers_.end(), [&](const auto& e) { return e->udn() == udn; });
  if (it == servers_.end()) return false;
  removed = std::move(*it);
  servers_.erase(it);
  return true;
}

HRESULT AddonContext::OnDeviceEvent(int32_t kind, MediaDevice* device) {
  if ((kind != DeviceAdded && kind != DeviceRemoved) || device == nullptr) return S_OK;
  if (!kv::text::EqualsIgnoringAsciiCase(ReadDeviceText(device, &MediaDevice::GetDeviceType), kMediaServerType)) {
    return E_FAIL;
  }
  const std::string udn = ReadDeviceText(device, &MediaDevice::GetUdn);

  if (kind == DeviceAdded) {
    if (FindServerByUdn(udn)) return S_OK;
    AddServerIfAbsent(udn, MakeDisplayName(ReadDeviceText(device, &MediaDevice::GetFriendlyName)),
                      kv::com::ComPtr<MediaDevice>::Share(device));
    return S_OK;
  }

  RemoveServer(udn);
  if (ServerRemovedCallback removed = serverRemoved_.load()) removed(0, callbackUser_.load());
  return S_OK;
}

HRESULT AddonContext::OnServerReady(BSTR udn, int32_t /*value*/) {
  std::shared_ptr<MediaServerEntry> entry = FindServerByUdn(kv::com::BstrToUtf8(udn));
  if (entry) RequestListing(entry);
  return S_OK;
}

void AddonContext::RequestListing(const std::shared_ptr<MediaServerEntry>& entry) {
  if (!entry->RequestRun()) return;
  // The run's thread holds the entry, so a removal does not free it early,
  // and its own reference on the component, which it uses for every request.
  const bool started = listing_threads_.Start([entry](std::stop_token stop) {
    const kv::com::ComPtr<ControlPoint> component = CurrentControlPoint();
    ListServerContent(*entry, component.Get(), ListingLimits::FromEnvironment(), std::move(stop));
  });
  if (!started) entry->CancelRun();
}
