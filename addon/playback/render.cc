#include "addon/playback/render.h"

#include <array>
#include <cstdio>
#include <string>

#include "components/mediafilters/vendor_filters.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/media/device_enum.h"
#include "platform/text/utf.h"

namespace kv::playback {
namespace {

using kv::com::ComPtr;

// Each entry is matched as a substring of the item's MIME type, in order.
constexpr std::array<std::string_view, 4> kRenderableMimeTable = {"video/avi", "video/mpeg", "audio/mpeg", "audio/L16"};

// Case-sensitive: "audio/L16;rate=8000" and "video/mpegts" pass, "Video/MPEG" does not.
bool IsRenderable(std::string_view mime_type) {
  for (std::string_view entry : kRenderableMimeTable) {
    if (mime_type.find(entry) != std::string_view::npos) return true;
  }
  return false;
}

// Compares unit by unit and leaves at the first difference, so a short locator is not read past
// its end: "http:/" fails at index 6, where its terminator meets the second slash.
bool HasHttpScheme(const char16_t* locator) {
  constexpr std::u16string_view kScheme = u"http://";
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char16_t c = locator[i];  // stops at the terminator, which matches nothing
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

HRESULT CreateFilter(REFCLSID clsid, ComPtr<IBaseFilter>& out) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IBaseFilter,
                          out.PutVoid(), kVendorFilterLibrary);
}

// When AddFilter fails, out still holds the filter; the caller's ComPtr releases it.
bool CreateAndAdd(IGraphBuilder* graph, REFCLSID clsid, ComPtr<IBaseFilter>& out) {
  return SUCCEEDED(CreateFilter(clsid, out)) && out && SUCCEEDED(graph->AddFilter(out.Get(), kRenderFilterName));
}

uint32_t Low(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }
// Made unsigned before the shift, so no sign bits are drawn in. A size of 0x140000002 splits into
// low 1073741826 and high 1.
uint32_t High(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32); }

int32_t RenderSized(IGraphBuilder* graph, const char16_t* locator, std::string_view mime_type,
                    const std::u16string& mime16, int64_t size, ComPtr<IBaseFilter>& source) {
  if (!CreateAndAdd(graph, CLSID_LengthAwareSource, source)) return kRenderNoSource;
  ComPtr<IBaseFilter> companion;
  if (!CreateAndAdd(graph, CLSID_CompanionFilter, companion)) return kRenderNoHelper;
  if (mime_type == "audio/mpeg") {
    ComPtr<IBaseFilter> audio;
    if (!CreateAndAdd(graph, CLSID_MpegAudioFilter, audio)) return kRenderNoHelper;
  }
  auto control = source.As<ILengthAwareSourceControl>();
  if (!control) return kRenderNoControl;
  if (FAILED(control->SourceOpen(locator, mime16.c_str(), Low(size), High(size)))) return kRenderLengthAwareOpenFailed;
  return kRenderDone;
}

int32_t RenderUnsized(IGraphBuilder* graph, const char16_t* locator, std::string_view mime_type,
                      const std::u16string& mime16, ComPtr<IBaseFilter>& source) {
  if (!CreateAndAdd(graph, CLSID_StreamSource, source)) return kRenderNoSource;
  auto control = source.As<IStreamSourceControl>();
  if (!control) return kRenderNoControl;
  if (FAILED(control->SourceOpen(locator, mime16.c_str(), 0, 0))) return kRenderStreamOpenFailed;
  if (mime_type == "video/mpeg") {
    ComPtr<IBaseFilter> splitter;
    if (FAILED(FindFilterByFriendlyName(splitter.Put(), kMpegSplitterName)) || !splitter ||
        FAILED(graph->AddFilter(splitter.Get(), kRenderFilterName))) {
      return kRenderNoHelper;
    }
  }
  return kRenderDone;
}

}  // namespace

int32_t RenderItem(const char16_t* locator, IGraphBuilder* graph, std::string_view mime_type, int64_t size) {
  if (locator == nullptr || graph == nullptr) return E_POINTER;
  if (!HasHttpScheme(locator) || !IsRenderable(mime_type)) return E_FAIL;
  const std::u16string mime16 = kv::text::Utf8ToUtf16(mime_type);
  // Counted after conversion, in UTF-16 units: 259 pass, 260 are refused.
  if (mime16.size() > kMaxMimeTypeLength) return E_FAIL;

  if (FAILED(CoInitialize(nullptr))) {
    std::fputs("ERROR - Could not initialize COM library\n", stdout);
    std::fflush(stdout);
    return kRenderNoCom;
  }
  // "video/mpeg" must match exactly, while audio/L16 may carry parameters. So "video/mpegts" or
  // "audio/mpeg" of size 0 takes the sized path and is opened with length 0.
  const bool unsized =
      size == 0 && (mime_type == "video/mpeg" || mime_type.find("audio/L16") != std::string_view::npos);
  int32_t result;
  {
    // This scope ends before CoUninitialize, so the source reference is released while COM is
    // still initialized.
    ComPtr<IBaseFilter> source;
    result = unsized ? RenderUnsized(graph, locator, mime_type, mime16, source)
                     : RenderSized(graph, locator, mime_type, mime16, size, source);
    if (result == kRenderDone) {
      std::fputs("get pin\n", stdout);
      std::fflush(stdout);
      ConnectOutputPins(graph, source.Get());  // a stream that cannot be rendered shows when the graph runs
    }
  }
  CoUninitialize();
  return result;
}

HRESULT ConnectOutputPins(IGraphBuilder* graph, IBaseFilter* filter) {
  ComPtr<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(pins.Put());
  if (FAILED(hr)) return hr;
  for (;;) {
    ComPtr<IPin> pin;
    hr = pins->Next(1, pin.Put(), nullptr);
    if (hr != S_OK) break;
    ComPtr<IPin> peer;
    hr = pin->ConnectedTo(peer.Put());
    // Only the result code matters; a connected pin's peer is let go at once, and its success code
    // carries the loop to the next pin.
    peer.Reset();
    if (hr == VFW_E_NOT_CONNECTED) {
      PIN_DIRECTION direction = PINDIR_INPUT;
      hr = pin->QueryDirection(&direction);
      if (SUCCEEDED(hr) && direction == PINDIR_OUTPUT) hr = graph->Render(pin.Get());
    }
    if (FAILED(hr)) break;
  }
  return hr;
}

HRESULT FindFilterByFriendlyName(IBaseFilter** out, const char16_t* prefix) {
  if (out == nullptr || prefix == nullptr) return E_POINTER;
  ComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devices.PutVoid());
  if (FAILED(hr)) return hr;
  ComPtr<IEnumMoniker> monikers;
  // An empty category answers S_FALSE, a success code, so the test is for S_OK itself.
  if (devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers.Put(), 0) != S_OK || !monikers) {
    return VFW_E_NOT_FOUND;
  }
  const std::u16string_view wanted(prefix);
  for (;;) {
    ComPtr<IMoniker> moniker;
    if (monikers->Next(1, moniker.Put(), nullptr) != S_OK) break;
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) continue;
    VARIANT name;
    VariantInit(&name);
    // A null BSTR has length 0 and reads as an empty name. The name is compared before
    // VariantClear frees it.
    bool match = SUCCEEDED(bag->Read(u"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR &&
                 std::u16string_view(name.bstrVal ? name.bstrVal : u"", SysStringLen(name.bstrVal)).starts_with(wanted);
    VariantClear(&name);
    // The first match decides: if it cannot be bound, its error is returned and later entries are
    // not tried.
    if (match) return moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(out));
  }
  return VFW_E_NOT_FOUND;
}

}  // namespace kv::playback
