#include "components/controlpoint/media_device.h"

namespace kv::controlpoint {

Device::Device(std::string_view type, std::string_view udn, std::string_view friendly_name)
    : udn_text_(udn), type_(type), udn_(udn), friendly_name_(friendly_name) {}

HRESULT Device::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_MediaDevice) {
    *out = static_cast<MediaDevice*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_ComponentDevice) {
    *out = this;
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

uint32_t Device::Release() {
  const uint32_t count = count_.Decrement();
  if (count == 0) delete this;
  return count;
}

HRESULT Device::Give(BSTR text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = text;
  return text != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace kv::controlpoint
