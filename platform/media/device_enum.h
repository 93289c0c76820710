// The system device enumerator: lists the filters registered in a category
// as monikers; each moniker binds to a property bag (FriendlyName, CLSID)
// and to its filter object.
//
// Create the enumerator with CoCreateInstance(CLSID_SystemDeviceEnum, ...,
// IID_ICreateDevEnum); the kvmedia library registers its class when loaded.
// Every out-interface carries a reference the caller releases. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

inline constexpr IID IID_IPropertyBag = {0x11C31776, 0x6BE3, 0x4124, {0x8B, 0xD0, 0xCB, 0x26, 0xA3, 0xE9, 0x16, 0xB9}};
inline constexpr IID IID_IMoniker = {0x3EB293EB, 0xAA3D, 0x4EC0, {0xBC, 0xE7, 0xE0, 0x5E, 0xD9, 0x99, 0x78, 0x89}};
inline constexpr IID IID_IEnumMoniker = {0x286A22C3, 0xF179, 0x4749, {0x9D, 0xC5, 0xE5, 0xED, 0xCD, 0xE2, 0xA0, 0x93}};
inline constexpr IID IID_ICreateDevEnum = {0x762BC64F, 0x2D65, 0x4746, {0x9F, 0x74, 0x25, 0x51, 0x20, 0x3C, 0x2C, 0xB6}};
inline constexpr CLSID CLSID_SystemDeviceEnum = {
    0x6B3972D8, 0x14F0, 0x4452, {0x84, 0xFB, 0xF3, 0x8B, 0x17, 0xFE, 0x54, 0x23}};
// The category of ordinary filters.
inline constexpr CLSID CLSID_LegacyAmFilterCategory = {
    0xA3FDD1EA, 0xE1A1, 0x45C6, {0xA8, 0x52, 0x2B, 0x38, 0xE7, 0xA6, 0x36, 0x18}};

struct IPropertyBag : IUnknown {
  static constexpr const IID& kIid = IID_IPropertyBag;
  // Reads a named property into value (VariantInit'ed by the caller, who
  // clears it); E_INVALIDARG for an unknown name.
  virtual HRESULT Read(const OLECHAR* name, VARIANT* value, IUnknown* error_log) = 0;
};

struct IMoniker : IUnknown {
  static constexpr const IID& kIid = IID_IMoniker;
  // Binds to the registration's storage: iid must be IID_IPropertyBag.
  virtual HRESULT BindToStorage(void* bind_context, IMoniker* left, REFIID iid, void** out) = 0;
  // Creates the filter object (CoCreateInstance of its class) and asks it for iid.
  virtual HRESULT BindToObject(void* bind_context, IMoniker* left, REFIID iid, void** out) = 0;
};

struct IEnumMoniker : IUnknown {
  static constexpr const IID& kIid = IID_IEnumMoniker;
  // S_OK while monikers are handed out, S_FALSE when fewer than asked were left.
  virtual HRESULT Next(uint32_t count, IMoniker** monikers, uint32_t* fetched) = 0;
};

struct ICreateDevEnum : IUnknown {
  static constexpr const IID& kIid = IID_ICreateDevEnum;
  // An enumerator over the category's filters in registration order; S_FALSE
  // (and a null enumerator) when the category is empty.
  virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** out, uint32_t flags) = 0;
};
