#include "platform/media/element_filter.h"

#include <vector>

namespace kv::media {
namespace {

using kv::com::ComPtr;

class PadPin final : public IPin, public IElementPin {
 public:
  explicit PadPin(GstPad* pad) : pad_(GST_PAD(gst_object_ref(pad))) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPin) {
      *out = static_cast<IPin*>(this);
    } else if (iid == IID_IElementPin) {
      *out = static_cast<IElementPin*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override {
    uint32_t n = refs_.Decrement();
    if (n == 0) delete this;
    return n;
  }
  HRESULT ConnectedTo(IPin** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    GstPad* peer = gst_pad_get_peer(pad_);
    if (peer == nullptr) return VFW_E_NOT_CONNECTED;
    *out = new PadPin(peer);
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
  kv::com::RefCount refs_;
};

class EnumPadPins final : public IEnumPins {
 public:
  explicit EnumPadPins(std::vector<ComPtr<IPin>> pins) : pins_(std::move(pins)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (!(iid == IID_IUnknown || iid == IID_IEnumPins)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    *out = static_cast<IEnumPins*>(this);
    return S_OK;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override {
    uint32_t n = refs_.Decrement();
    if (n == 0) delete this;
    return n;
  }
  HRESULT Next(uint32_t count, IPin** pins, uint32_t* fetched) override {
    if (pins == nullptr) return E_POINTER;
    uint32_t n = 0;
    while (n < count && next_ < pins_.size()) {
      IPin* pin = pins_[next_++].Get();
      pin->AddRef();
      pins[n++] = pin;
    }
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  std::vector<ComPtr<IPin>> pins_;
  size_t next_ = 0;
  kv::com::RefCount refs_;
};

}  // namespace

bool EnsureGstreamer() {
  static const bool started = gst_init_check(nullptr, nullptr, nullptr);
  return started;
}

IPin* MakePadPin(GstPad* pad) { return new PadPin(pad); }

ElementFilter::ElementFilter(const CLSID& clsid, GstElement* element)
    : clsid_(clsid), element_(GST_ELEMENT(gst_object_ref_sink(element))) {}

ElementFilter::~ElementFilter() { gst_object_unref(element_); }

HRESULT ElementFilter::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IBaseFilter) {
    *out = static_cast<IBaseFilter*>(this);
  } else if (iid == IID_IElementFilter) {
    *out = static_cast<IElementFilter*>(this);
  } else if (void* extra = QueryExtra(iid)) {
    *out = extra;
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

uint32_t ElementFilter::AddRef() { return refs_.Increment(); }

uint32_t ElementFilter::Release() {
  uint32_t n = refs_.Decrement();
  if (n == 0) delete this;
  return n;
}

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
        g_value_reset(&item);
        break;
      case GST_ITERATOR_RESYNC:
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
