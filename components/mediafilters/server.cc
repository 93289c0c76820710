// The in-process server entry of the vendor filter library: DllGetClassObject
// hands out a class factory for each filter class, and loading the library
// registers the MPEG splitter in the legacy filter category.
#include <dlfcn.h>

#include "components/mediafilters/filters.h"
#include "components/mediafilters/vendor_filters.h"
#include "platform/com/class_factory.h"
#include "platform/media/device_enum.h"
#include "platform/media/filter_category.h"

namespace {

using MakeFilter = IBaseFilter* (*)();

MakeFilter FilterMaker(REFCLSID clsid) {
  if (clsid == CLSID_LengthAwareSource) return kv::mediafilters::MakeLengthAwareSource;
  if (clsid == CLSID_StreamSource) return kv::mediafilters::MakeStreamSource;
  if (clsid == CLSID_CompanionFilter) return kv::mediafilters::MakeCompanionFilter;
  if (clsid == CLSID_MpegAudioFilter) return kv::mediafilters::MakeMpegAudioFilter;
  if (clsid == CLSID_MpegSplitter) return kv::mediafilters::MakeMpegSplitter;
  return nullptr;
}

std::string OwnPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FilterMaker), &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

// The splitter stays registered for the life of the process: the library
// is never unloaded.
[[maybe_unused]] const uint32_t kSplitterCookie = kv::media::RegisterCategoryFilter(
    {CLSID_LegacyAmFilterCategory, std::u16string(kMpegSplitterName), CLSID_MpegSplitter, OwnPath()});

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  MakeFilter make = FilterMaker(clsid);
  if (make == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  return kv::com::MakeClassFactory(make)->QueryInterface(iid, out);
}
