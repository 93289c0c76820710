// The MediaDevice the component hands its callback: the device type it was
// searched for, its UDN and friendly name, fixed when the device is found.
// The getters return strings that belong to the device and live as long as
// it does. Thread-safe (immutable after construction).
#pragma once

#include <string>
#include <string_view>

#include "components/controlpoint/control_point.h"
#include "platform/com/object.h"

namespace kv::controlpoint {

// Answered only by this component's devices: QueryInterface with it gives
// the Device itself, so that Browse and Search can tell their devices.
// {6B1F3C2E-8E4D-4F0B-9A7C-2D5E8F1A3B60}
inline constexpr IID IID_ComponentDevice = {0x6B1F3C2E, 0x8E4D, 0x4F0B, {0x9A, 0x7C, 0x2D, 0x5E, 0x8F, 0x1A, 0x3B, 0x60}};

class Device final : public kv::com::Object<MediaDevice> {
 public:
  // The texts are UTF-8 (invalid bytes become U+FFFD).
  Device(std::string_view type, std::string_view udn, std::string_view friendly_name);
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  HRESULT GetDeviceType(BSTR* type) override { return Give(type_.Get(), type); }
  HRESULT GetUdn(BSTR* udn) override { return Give(udn_.Get(), udn); }
  HRESULT GetFriendlyName(BSTR* name) override { return Give(friendly_name_.Get(), name); }

  // The UDN as found, for the component's own lookups.
  const std::string& udn() const { return udn_text_; }

 private:
  ~Device() = default;
  // IID_ComponentDevice: the Device itself.
  void* QueryExtra(REFIID iid) override { return iid == IID_ComponentDevice ? this : nullptr; }
  static HRESULT Give(BSTR text, BSTR* out);

  const std::string udn_text_;
  const kv::com::Bstr type_;
  const kv::com::Bstr udn_;
  const kv::com::Bstr friendly_name_;
};

}  // namespace kv::controlpoint
