// The interfaces between the add-on and the control-point component that it
// loads in process (the file ZORCPS_Kavari.dll of the add-on folder):
// ControlPoint, the component; MediaDevice, a device it reports; and
// ControlPointCallback, which the add-on's context implements.
//
// Virtual methods stand in their interface slots' order; placeholder methods
// (ReservedN, answering E_NOTIMPL) fill the slots the add-on never calls.
//
// Threads: the component calls the callback on threads of its own. Browse
// and Search may be called at the same time from any number of threads.
// Strings: arguments are BSTRs that the caller frees after the call. The
// out-strings of Browse, Search and the MediaDevice getters belong to the
// component: the caller copies them and never frees them. A Browse or Search
// result stays valid until the calling thread's next Browse or Search on the
// same component; a device's texts as long as the device lives.
#pragma once

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

// Build-time identifiers of the component's class and interfaces.
// {6B1F3C2A-8E4D-4F0B-9A7C-2D5E8F1A3B60}
inline constexpr CLSID CLSID_ControlPoint = {0x6B1F3C2A, 0x8E4D, 0x4F0B, {0x9A, 0x7C, 0x2D, 0x5E, 0x8F, 0x1A, 0x3B, 0x60}};
// {6B1F3C2B-8E4D-4F0B-9A7C-2D5E8F1A3B60}
inline constexpr IID IID_ControlPoint = {0x6B1F3C2B, 0x8E4D, 0x4F0B, {0x9A, 0x7C, 0x2D, 0x5E, 0x8F, 0x1A, 0x3B, 0x60}};
// {6B1F3C2C-8E4D-4F0B-9A7C-2D5E8F1A3B60}
inline constexpr IID IID_ControlPointCallback = {0x6B1F3C2C, 0x8E4D, 0x4F0B, {0x9A, 0x7C, 0x2D, 0x5E, 0x8F, 0x1A, 0x3B, 0x60}};
// {6B1F3C2D-8E4D-4F0B-9A7C-2D5E8F1A3B60}
inline constexpr IID IID_MediaDevice = {0x6B1F3C2D, 0x8E4D, 0x4F0B, {0x9A, 0x7C, 0x2D, 0x5E, 0x8F, 0x1A, 0x3B, 0x60}};

struct ControlPointCallback;

// A UPnP device the component reports (slots 3, 4 and 7 are called).
struct MediaDevice : IUnknown {
  static constexpr const IID& kIid = IID_MediaDevice;
  virtual HRESULT GetDeviceType(BSTR* type) = 0;  // 3
  virtual HRESULT GetUdn(BSTR* udn) = 0;          // 4
  virtual HRESULT Reserved5() { return E_NOTIMPL; }
  virtual HRESULT Reserved6() { return E_NOTIMPL; }
  virtual HRESULT GetFriendlyName(BSTR* name) = 0;  // 7
};

// The control-point component (slots 3, 4, 7, 15 and 19 are called).
struct ControlPoint : IUnknown {
  static constexpr const IID& kIid = IID_ControlPoint;
  // Begins discovery; flag is always 0.
  virtual HRESULT StartDiscovery(int32_t flag) = 0;  // 3
  // Ends discovery. When it returns no callback runs or will run, and every
  // Browse or Search still outstanding fails promptly.
  virtual HRESULT StopDiscovery() = 0;  // 4
  virtual HRESULT Reserved5() { return E_NOTIMPL; }
  virtual HRESULT Reserved6() { return E_NOTIMPL; }
  // Sets the object to notify; the component holds it without a reference
  // and stops calling it at StopDiscovery.
  virtual HRESULT SetCallback(ControlPointCallback* callback) = 0;  // 7
  virtual HRESULT Reserved8() { return E_NOTIMPL; }
  virtual HRESULT Reserved9() { return E_NOTIMPL; }
  virtual HRESULT Reserved10() { return E_NOTIMPL; }
  virtual HRESULT Reserved11() { return E_NOTIMPL; }
  virtual HRESULT Reserved12() { return E_NOTIMPL; }
  virtual HRESULT Reserved13() { return E_NOTIMPL; }
  virtual HRESULT Reserved14() { return E_NOTIMPL; }
  // The ContentDirectory:1 Browse action. On success result and
  // number_returned are written (total_matches and update_id too).
  virtual HRESULT Browse(MediaDevice* device, BSTR object_id, BSTR browse_flag, BSTR filter, uint32_t starting_index,
                         uint32_t requested_count, BSTR sort_criteria, BSTR* result, uint32_t* number_returned,
                         uint32_t* total_matches, uint32_t* update_id) = 0;  // 15
  virtual HRESULT Reserved16() { return E_NOTIMPL; }
  virtual HRESULT Reserved17() { return E_NOTIMPL; }
  virtual HRESULT Reserved18() { return E_NOTIMPL; }
  // The ContentDirectory:1 Search action; on success result, number_returned
  // and total_matches are written.
  virtual HRESULT Search(MediaDevice* device, BSTR container_id, BSTR search_criteria, BSTR filter,
                         uint32_t starting_index, uint32_t requested_count, BSTR sort_criteria, BSTR* result,
                         uint32_t* number_returned, uint32_t* total_matches, uint32_t* update_id) = 0;  // 19
};

// What the component calls back (implemented by the add-on's context).
struct ControlPointCallback : IUnknown {
  static constexpr const IID& kIid = IID_ControlPointCallback;
  virtual HRESULT Notify3(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) = 0;  // 3, unused
  virtual HRESULT Notify4(int32_t, int32_t, int32_t) = 0;                             // 4, unused
  // The server's content may be listed (first time, or after it changed).
  virtual HRESULT OnServerReady(BSTR udn, int32_t value) = 0;  // 5
  virtual HRESULT Notify6(int32_t, int32_t) = 0;               // 6, unused
  virtual HRESULT Notify7(int32_t, int32_t) = 0;               // 7, unused
  virtual HRESULT Notify8(int32_t, int32_t) = 0;               // 8, unused
  // A device was added (kind 1) or removed (kind 2).
  virtual HRESULT OnDeviceEvent(int32_t kind, MediaDevice* device) = 0;  // 9
};

constexpr int32_t DeviceAdded = 1;
constexpr int32_t DeviceRemoved = 2;

// The component's file, looked up beside the add-on.
inline constexpr char kControlPointLibrary[] = "ZORCPS_Kavari.dll";
