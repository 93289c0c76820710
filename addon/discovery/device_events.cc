// The context's answers to the control point's notifications: servers enter
// and leave the list, and a ready server gets a listing run.
#include <string>

#include "addon/discovery/friendly_name.h"
#include "addon/listing/listing_run.h"
#include "addon/model/addon_context.h"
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

HRESULT AddonContext::OnDeviceEvent(int32_t kind, MediaDevice* device) {
  if ((kind != DeviceAdded && kind != DeviceRemoved) || device == nullptr) return S_OK;
  if (!kv::text::EqualsIgnoringAsciiCase(ReadDeviceText(device, &MediaDevice::GetDeviceType), kMediaServerType)) return E_FAIL;
  const std::string udn = ReadDeviceText(device, &MediaDevice::GetUdn);

  if (kind == DeviceAdded) {
    if (FindServerByUdn(udn)) return S_OK;
    const std::string name = MakeDisplayName(ReadDeviceText(device, &MediaDevice::GetFriendlyName));
    AddServerIfAbsent(std::make_shared<MediaServerEntry>(name, udn, kv::com::ComPtr<MediaDevice>::Share(device),
                                                 listingDone_.load(), callbackUser_.load()));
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
  // The run's thread holds the entry, so a removal does not free it early.
  if (!listing_threads_.Start([entry] { ListServerContent(*entry); })) entry->CancelRun();
}
