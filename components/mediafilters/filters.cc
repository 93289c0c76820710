#include "components/mediafilters/filters.h"

#include <string>

#include "components/mediafilters/vendor_filters.h"
#include "platform/media/element_filter.h"
#include "platform/text/ascii.h"
#include "platform/text/utf.h"

namespace kv::mediafilters {
namespace {

using kv::media::ElementFilter;

// The locator must be an http:// locator of printable ASCII: the source
// reads nothing else.
bool IsHttpLocator(const OLECHAR* locator) {
  if (locator == nullptr) return false;
  std::u16string_view text(locator);
  if (text.size() < 8 || text.size() > 2048) return false;
  for (char16_t c : text) {
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return kv::text::EqualsIgnoringAsciiCase(kv::text::Utf16ToUtf8(text.substr(0, 7)), "http://");
}

HRESULT OpenElement(GstElement* element, const OLECHAR* locator) {
  if (!IsHttpLocator(locator)) return E_INVALIDARG;
  g_object_set(element, "location", kv::text::Utf16ToUtf8(locator).c_str(), nullptr);
  return S_OK;
}

GstElement* MakeElement(const char* factory) { return gst_element_factory_make(factory, nullptr); }

// Both sources read with the platform's HTTP source element, which seeks
// with byte ranges over the length the server announces; the length-aware
// source also keeps the length it was opened with.
class LengthAwareSource final : public ElementFilter, public ILengthAwareSourceControl {
 public:
  explicit LengthAwareSource(GstElement* element) : ElementFilter(CLSID_LengthAwareSource, element) {}
  HRESULT QueryInterface(REFIID iid, void** out) override { return ElementFilter::QueryInterface(iid, out); }
  uint32_t AddRef() override { return ElementFilter::AddRef(); }
  uint32_t Release() override { return ElementFilter::Release(); }

  HRESULT GetLength(int64_t* length) override {
    if (length == nullptr) return E_POINTER;
    *length = length_;
    return S_OK;
  }
  HRESULT GetLocator(BSTR* locator) override {
    if (locator == nullptr) return E_POINTER;
    *locator = locator_.empty() ? nullptr : SysAllocString(locator_.c_str());
    return S_OK;
  }
  HRESULT SourceOpen(const OLECHAR* locator, const OLECHAR*, uint32_t length_low, uint32_t length_high) override {
    HRESULT hr = OpenElement(Element(), locator);
    if (FAILED(hr)) return hr;
    locator_ = locator;
    length_ = static_cast<int64_t>((static_cast<uint64_t>(length_high) << 32) | length_low);
    return S_OK;
  }

 private:
  void* QueryExtra(REFIID iid) override {
    return iid == IID_ILengthAwareSourceControl ? static_cast<ILengthAwareSourceControl*>(this) : nullptr;
  }

  std::u16string locator_;
  int64_t length_ = 0;
};

class StreamSource final : public ElementFilter, public IStreamSourceControl {
 public:
  explicit StreamSource(GstElement* element) : ElementFilter(CLSID_StreamSource, element) {}
  HRESULT QueryInterface(REFIID iid, void** out) override { return ElementFilter::QueryInterface(iid, out); }
  uint32_t AddRef() override { return ElementFilter::AddRef(); }
  uint32_t Release() override { return ElementFilter::Release(); }

  HRESULT SourceOpen(const OLECHAR* locator, const OLECHAR*, uint32_t, uint32_t) override {
    return OpenElement(Element(), locator);
  }

 private:
  void* QueryExtra(REFIID iid) override {
    return iid == IID_IStreamSourceControl ? static_cast<IStreamSourceControl*>(this) : nullptr;
  }
};

// A pass-through helper over the given element (or bin with ghost pads).
IBaseFilter* MakeHelper(const CLSID& clsid, const char* description) {
  GError* error = nullptr;
  GstElement* element = gst_parse_bin_from_description(description, TRUE, &error);
  g_clear_error(&error);
  if (element == nullptr) return nullptr;
  return new ElementFilter(clsid, element);
}

}  // namespace

IBaseFilter* MakeLengthAwareSource() {
  if (!kv::media::EnsureGstreamer()) return nullptr;
  GstElement* element = MakeElement("souphttpsrc");
  return element != nullptr ? new LengthAwareSource(element) : nullptr;
}

IBaseFilter* MakeStreamSource() {
  if (!kv::media::EnsureGstreamer()) return nullptr;
  GstElement* element = MakeElement("souphttpsrc");
  return element != nullptr ? new StreamSource(element) : nullptr;
}

IBaseFilter* MakeCompanionFilter() {
  if (!kv::media::EnsureGstreamer()) return nullptr;
  return MakeHelper(CLSID_CompanionFilter, "identity");
}

IBaseFilter* MakeMpegAudioFilter() {
  if (!kv::media::EnsureGstreamer()) return nullptr;
  // Passes the MPEG audio stream (tags and all) on to the decoding chain.
  return MakeHelper(CLSID_MpegAudioFilter, "identity");
}

IBaseFilter* MakeMpegSplitter() {
  if (!kv::media::EnsureGstreamer()) return nullptr;
  // Passes the program stream on; the graph's decoding chain splits it.
  return MakeHelper(CLSID_MpegSplitter, "identity");
}

}  // namespace kv::mediafilters
