/*
 * Presents GStreamer elements and pads as filters and pins. EnumPins wraps the element's current
 * pads in new pins and gives the list to an enumerator. Each pin holds its own pad reference, so
 * it can outlive both the enumerator and the filter.
 */
#include "platform/media/element_filter.h"

#include <vector>

namespace kv::media {
namespace {

using kv::com::ComPtr;

class PadPin final : public kv::com::Object<IPin, IElementPin> {
 public:
  explicit PadPin(GstPad* pad) : pad_(GST_PAD(gst_object_ref(pad))) {}
  HRESULT ConnectedTo(IPin** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    GstPad* peer = gst_pad_get_peer(pad_);
    if (peer == nullptr) return VFW_E_NOT_CONNECTED;
    *out = new PadPin(peer);
    // gst_pad_get_peer returned a reference and the new pin took its own, so this one must be
    // given back.
    gst_object_unref(peer);
    return S_OK;
  }
  HRESULT QueryDirection(PIN_DIRECTION* direction) override {
    if (direction == nullptr) return E_POINTER;
    *direction = GST_PAD_DIRECTION(pad_) == GST_PAD_SRC ? PINDIR_OUTPUT : PINDIR_INPUT;
    return S_OK;
  }
  GstPad* Pad() override { return pad_; }

 private:
  ~PadPin() { gst_object_unref(pad_); }
  GstPad* pad_;
};

class EnumPadPins final : public kv::com::Object<IEnumPins> {
 public:
  explicit EnumPadPins(std::vector<ComPtr<IPin>> pins) : pins_(std::move(pins)) {}
  HRESULT Next(uint32_t count, IPin** pins, uint32_t* fetched) override {
    if (pins == nullptr) return E_POINTER;
    uint32_t n = 0;
    while (n < count && next_ < pins_.size()) {
      IPin* pin = pins_[next_++].Get();
      // The list keeps its reference; the caller gets a separate one to release.
      pin->AddRef();
      pins[n++] = pin;
    }
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  std::vector<ComPtr<IPin>> pins_;
  size_t next_ = 0;
};

}  // namespace

bool EnsureGstreamer() {
  // The static is initialised once, even with concurrent callers, and later calls repeat the first
  // result, including a failure.
  static const bool started = gst_init_check(nullptr, nullptr, nullptr);
  return started;
}

IPin* MakePadPin(GstPad* pad) { return new PadPin(pad); }

// Sinking turns a floating reference into the filter's own; an element that is not floating gets
// an additional reference instead.
ElementFilter::ElementFilter(const CLSID& clsid, GstElement* element)
    : clsid_(clsid), element_(GST_ELEMENT(gst_object_ref_sink(element))) {}

ElementFilter::~ElementFilter() { gst_object_unref(element_); }

HRESULT ElementFilter::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

HRESULT ElementFilter::EnumPins(IEnumPins** out) {
  if (out == nullptr) return E_POINTER;
  std::vector<ComPtr<IPin>> pins;
  GstIterator* it = gst_element_iterate_pads(element_);
  GValue item = G_VALUE_INIT;
  bool done = false;
  while (!done) {
    switch (gst_iterator_next(it, &item)) {
      case GST_ITERATOR_OK:
        pins.push_back(ComPtr<IPin>::Adopt(MakePadPin(GST_PAD(g_value_get_object(&item)))));
        // Drops the value's reference to the pad, which is why the pin had to take its own first.
        g_value_reset(&item);
        break;
      case GST_ITERATOR_RESYNC:
        // The pad list changed during the walk, which restarts from the beginning; keeping the
        // pins gathered so far would list their pads twice.
        pins.clear();
        gst_iterator_resync(it);
        break;
      default:
        done = true;
    }
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  *out = new EnumPadPins(std::move(pins));
  return S_OK;
}

}  // namespace kv::media
