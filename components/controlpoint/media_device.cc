/*
 * Makes the strings once in the constructor and lends them out uncopied, so one that could not be
 * made shows up as E_OUTOFMEMORY in its getter.
 */
#include "components/controlpoint/media_device.h"

namespace kv::controlpoint {

Device::Device(std::string_view type, std::string_view udn, std::string_view friendly_name)
    : udn_text_(udn), type_(type), udn_(udn), friendly_name_(friendly_name) {}

HRESULT Device::Give(BSTR text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = text;
  return text != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace kv::controlpoint
