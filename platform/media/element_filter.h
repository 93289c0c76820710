// Filters of the GStreamer graph: a filter is one wrapped GStreamer element
// (or bin) and its pins are the element's pads. Filter libraries derive
// their filters from ElementFilter; the graph reaches the element through
// IElementFilter and a pin's pad through IElementPin.
//
// Thread safety: an ElementFilter may be used from any thread; its element
// is a GStreamer object with GStreamer's own locking.
#pragma once

#include <gst/gst.h>

#include "platform/com/object.h"
#include "platform/media/media_export.h"
#include "platform/media/graph.h"

inline constexpr IID IID_IElementFilter = {0xBE538331, 0xD85B, 0x479E, {0xA9, 0x0C, 0x24, 0xA9, 0x85, 0xEE, 0x23, 0x93}};
inline constexpr IID IID_IElementPin = {0x4074562E, 0xF73C, 0x4320, {0xA5, 0x23, 0x79, 0x7E, 0x60, 0xC7, 0x47, 0x72}};

// The element behind a filter; the filter keeps its reference, the caller
// adds its own if it keeps the element longer than the filter.
struct IElementFilter : IUnknown {
  static constexpr const IID& kIid = IID_IElementFilter;
  virtual GstElement* Element() = 0;
};

// The pad behind a pin; borrowed like IElementFilter's element.
struct IElementPin : IUnknown {
  static constexpr const IID& kIid = IID_IElementPin;
  virtual GstPad* Pad() = 0;
};

namespace kv::media {

// Initialises GStreamer once for the process; false when it cannot start.
KV_MEDIA_API bool EnsureGstreamer();

// A filter over one element. Takes over the element's floating reference.
// Subclasses add interfaces by overriding QueryExtra.
class KV_MEDIA_API ElementFilter : public kv::com::Object<IBaseFilter, IElementFilter> {
 public:
  ElementFilter(const CLSID& clsid, GstElement* element);
  ElementFilter(const ElementFilter&) = delete;
  ElementFilter& operator=(const ElementFilter&) = delete;

  HRESULT GetClassID(CLSID* clsid) override;
  // The element's pads at the time of the call, in the element's order.
  HRESULT EnumPins(IEnumPins** out) override;
  GstElement* Element() override { return element_; }

 protected:
  virtual ~ElementFilter();

 private:
  CLSID clsid_;
  GstElement* element_;
};

// A pin over a pad (a new reference on the pad).
KV_MEDIA_API IPin* MakePadPin(GstPad* pad);

}  // namespace kv::media
