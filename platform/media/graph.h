// The media-graph interfaces: filters with pins that a graph connects, the
// graph builder that adds filters and renders a pin, and the graph's control,
// seeking and completion interfaces. Positions are REFERENCE_TIME (100 ns).
//
// These are global-namespace interfaces in the COM style (the add-on's public
// header forward-declares IGraphBuilder, IMediaControl and IMediaSeeking).
// Every out-interface is returned with a reference that the caller releases.
// Thread safety belongs to each implementation; the graph of kvmedia accepts
// its control and seeking calls from any thread.
#pragma once

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/media/media_types.h"

struct IBaseFilter;

inline constexpr IID IID_IPin = {0x52CA9761, 0xFA22, 0x4D12, {0xA6, 0xE0, 0x8E, 0xDD, 0x11, 0x07, 0xB9, 0xBA}};
inline constexpr IID IID_IEnumPins = {0xD062D4BA, 0x3D88, 0x4654, {0xBB, 0x70, 0xA6, 0x09, 0xC9, 0xEC, 0xEC, 0x93}};
inline constexpr IID IID_IBaseFilter = {0x4B244820, 0x4DCC, 0x456E, {0xAB, 0x02, 0x6B, 0x1B, 0xE5, 0x86, 0xDE, 0x77}};
inline constexpr IID IID_IFilterGraph = {0x5B94F73F, 0x7563, 0x4BD4, {0x96, 0xE2, 0x33, 0x0F, 0x61, 0xC9, 0xD6, 0x77}};
inline constexpr IID IID_IGraphBuilder = {0xA7A7EBA4, 0xBF29, 0x41D6, {0x8B, 0xC2, 0x8A, 0x52, 0x81, 0x1E, 0xFD, 0xA0}};
inline constexpr IID IID_IMediaControl = {0x10C8B1C7, 0x6066, 0x4FB4, {0xA5, 0xAE, 0x63, 0x8A, 0x95, 0xE8, 0x8E, 0x15}};
inline constexpr IID IID_IMediaSeeking = {0xA18E59CE, 0x8CA8, 0x4E5A, {0xBE, 0x4E, 0xE2, 0xA3, 0x60, 0x92, 0x38, 0xC3}};
inline constexpr IID IID_IMediaEvent = {0xFAEED2D8, 0xB516, 0x4EF4, {0x84, 0x2B, 0x29, 0x9E, 0xBE, 0xBB, 0xF1, 0xA1}};

// A connection point of a filter.
struct IPin : IUnknown {
  static constexpr const IID& kIid = IID_IPin;
  // The pin this one is connected to, or VFW_E_NOT_CONNECTED (out set to null).
  virtual HRESULT ConnectedTo(IPin** out) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
};

// Walks a filter's pins: Next answers S_OK while it hands out pins and
// S_FALSE when fewer than asked were left.
struct IEnumPins : IUnknown {
  static constexpr const IID& kIid = IID_IEnumPins;
  virtual HRESULT Next(uint32_t count, IPin** pins, uint32_t* fetched) = 0;
};

// A filter: a unit of a graph with pins.
struct IBaseFilter : IUnknown {
  static constexpr const IID& kIid = IID_IBaseFilter;
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
  virtual HRESULT EnumPins(IEnumPins** out) = 0;
};

// The graph as a set of filters. AddFilter takes its own reference on the
// filter; the name is the caller's label for it (the graph may ignore it).
struct IFilterGraph : IUnknown {
  static constexpr const IID& kIid = IID_IFilterGraph;
  virtual HRESULT AddFilter(IBaseFilter* filter, const OLECHAR* name) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
};

// Builds the graph: Render connects an output pin through whatever decoding
// chain its stream needs to the graph's audio and video outputs.
struct IGraphBuilder : IFilterGraph {
  static constexpr const IID& kIid = IID_IGraphBuilder;
  virtual HRESULT Render(IPin* pin) = 0;
};

// Runs, pauses and stops the graph; a change may finish later. GetState waits
// at most timeout_ms for a change in progress and answers S_FALSE (with the
// state being entered) when it has not finished by then.
struct IMediaControl : IUnknown {
  static constexpr const IID& kIid = IID_IMediaControl;
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetState(int32_t timeout_ms, FILTER_STATE* state) = 0;
};

// Positions of the graph in REFERENCE_TIME. The stop position is the
// duration unless SetPositions set another; 0 when the duration is unknown.
struct IMediaSeeking : IUnknown {
  static constexpr const IID& kIid = IID_IMediaSeeking;
  virtual HRESULT GetDuration(REFERENCE_TIME* duration) = 0;
  virtual HRESULT GetCurrentPosition(REFERENCE_TIME* current) = 0;
  virtual HRESULT GetStopPosition(REFERENCE_TIME* stop) = 0;
  // Each position is used according to its flags (AM_SEEKING_*); null
  // pointers stand for AM_SEEKING_NoPositioning.
  virtual HRESULT SetPositions(REFERENCE_TIME* current, uint32_t current_flags, REFERENCE_TIME* stop,
                               uint32_t stop_flags) = 0;
  virtual HRESULT GetPositions(REFERENCE_TIME* current, REFERENCE_TIME* stop) = 0;
};

// The end of playback. WaitForCompletion waits at most timeout_ms (-1: no
// bound) for the stream to end (EC_COMPLETE) or fail (EC_ERRORABORT); it
// answers E_ABORT when the time ran out first.
struct IMediaEvent : IUnknown {
  static constexpr const IID& kIid = IID_IMediaEvent;
  virtual HRESULT WaitForCompletion(int32_t timeout_ms, int32_t* event_code) = 0;
  // A one-line description of the last failure (EC_ERRORABORT); the caller
  // frees the BSTR. Null when nothing failed.
  virtual HRESULT GetErrorText(BSTR* text) = 0;
};
