/*
 * Tests the vendor filter library from outside: it is loaded at run time, and its filters are made
 * through the exported DllGetClassObject. The fixture loads it once for the suite, which also runs
 * the static registration that the category test reads back. Create goes from class identifier to
 * factory to object. The playback tests open a source through its control interface, put it in a
 * graph with null outputs and judge the event that ends playback.
 */
#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "components/httpdownload/testing/loopback_http_server.h"
#include "components/httpdownload/testing/sample_media.h"
#include "components/mediafilters/vendor_filters.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/media/device_enum.h"
#include "platform/media/filter_category.h"
#include "platform/media/filter_graph.h"
#include "platform/media/graph.h"
#include "platform/text/utf.h"

namespace {

using kv::com::ComPtr;

class VendorFilters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* build = std::getenv("KV_BUILD_DIR");
    // Without KV_BUILD_DIR the path is relative, ./addon/ under the working directory.
    std::string path = std::string(build != nullptr ? build : ".") + "/addon/" + kVendorFilterLibrary;
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    entry_ = reinterpret_cast<DllGetClassObjectFunction>(dlsym(library_, "DllGetClassObject"));
    ASSERT_NE(entry_, nullptr);
  }

  template <typename T>
  ComPtr<T> Create(REFCLSID clsid, REFIID iid) {
    // Failures in here are non-fatal and leave the returned pointer null, so callers check it
    // before use. A refused class leaves no factory to call, hence the test below.
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(entry_(clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
    ComPtr<T> object;
    if (factory) {
      EXPECT_EQ(factory->CreateInstance(nullptr, iid, object.PutVoid()), S_OK);
    }
    return object;
  }

  // Shared by the suite's tests and never closed, since the filters' code lives in the library.
  static inline void* library_ = nullptr;
  static inline DllGetClassObjectFunction entry_ = nullptr;
};

TEST_F(VendorFilters, EveryClassMakesAFilterAndUnknownClassesAreRefused) {
  for (const CLSID& clsid :
       {CLSID_LengthAwareSource, CLSID_StreamSource, CLSID_CompanionFilter, CLSID_MpegAudioFilter, CLSID_MpegSplitter}) {
    ComPtr<IBaseFilter> filter = Create<IBaseFilter>(clsid, IID_IBaseFilter);
    ASSERT_TRUE(filter);
    CLSID got{};
    // Comparing identifiers catches two classes wired to each other's makers, which a null check
    // would miss.
    filter->GetClassID(&got);
    EXPECT_EQ(got, clsid);
  }
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(entry_(IID_IUnknown, IID_IClassFactory, factory.PutVoid()), CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(VendorFilters, LengthAwareSourceTakesAnHttpLocatorAndTheWholeLength) {
  auto control = Create<ILengthAwareSourceControl>(CLSID_LengthAwareSource, IID_ILengthAwareSourceControl);
  ASSERT_TRUE(control);
  EXPECT_EQ(control->SourceOpen(u"ftp://127.0.0.1/a.mpg", u"video/mpeg", 1, 0), E_INVALIDARG);
  // The space (0x20) is refused because only characters from 0x21 to 0x7E pass.
  EXPECT_EQ(control->SourceOpen(u"http://127.0.0.1/a b.mpg", u"video/mpeg", 1, 0), E_INVALIDARG);
  // The scheme is compared without regard to case, and the locator is kept as spelled. Low half 2
  // and high half 1 join to (1 << 32) | 2, or 0x100000002, so swapped halves or a lost high half
  // would show.
  ASSERT_EQ(control->SourceOpen(u"HTTP://127.0.0.1:1/a.mpg", u"video/mpeg", 0x00000002, 0x00000001), S_OK);
  int64_t length = 0;
  control->GetLength(&length);
  EXPECT_EQ(length, 0x100000002LL);
  kv::com::Bstr locator;
  control->GetLocator(locator.Put());
  EXPECT_EQ(locator.Utf8(), "HTTP://127.0.0.1:1/a.mpg");
  // Each source has only its own control interface.
  EXPECT_FALSE(control.As<IStreamSourceControl>());
}

TEST_F(VendorFilters, StreamSourceOpensHttpOnly) {
  auto control = Create<IStreamSourceControl>(CLSID_StreamSource, IID_IStreamSourceControl);
  ASSERT_TRUE(control);
  EXPECT_EQ(control->SourceOpen(u"file:///etc/passwd", u"audio/L16", 0, 0), E_INVALIDARG);
  EXPECT_EQ(control->SourceOpen(nullptr, u"audio/L16", 0, 0), E_INVALIDARG);
  // Opening only sets the element's location, so S_OK needs no server on that port.
  EXPECT_EQ(control->SourceOpen(u"http://127.0.0.1:1/a.wav", u"audio/L16", 0, 0), S_OK);
}

TEST_F(VendorFilters, LoadingRegistersTheSplitterInTheFilterCategory) {
  auto filters = kv::media::CategoryFilters(CLSID_LegacyAmFilterCategory);
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].friendly_name, kMpegSplitterName);
  EXPECT_EQ(filters[0].clsid, CLSID_MpegSplitter);

  // CoInitialize answers S_FALSE, which is 1, on a thread already initialised; that is a success
  // too and needs its own CoUninitialize.
  ASSERT_GE(CoInitialize(nullptr), 0);
  ComPtr<ICreateDevEnum> devices;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, IID_ICreateDevEnum, devices.PutVoid()), S_OK);
  ComPtr<IEnumMoniker> monikers;
  ASSERT_EQ(devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers.Put(), 0), S_OK);
  ComPtr<IMoniker> moniker;
  ASSERT_EQ(monikers->Next(1, moniker.Put(), nullptr), S_OK);
  ComPtr<IBaseFilter> splitter;
  EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, splitter.PutVoid()), S_OK);
  CoUninitialize();
}

// Plays what the source reads from the loopback server into null outputs;
// the event code at the end, or 0 when nothing ended within 10 s.
int32_t PlayThrough(IBaseFilter* source, std::initializer_list<IBaseFilter*> helpers) {
  auto graph = ComPtr<IGraphBuilder>::Adopt(kv::media::CreateFilterGraph({.null_outputs = true}));
  EXPECT_EQ(graph->AddFilter(source, u"Ossel Dromelle"), S_OK);
  for (IBaseFilter* helper : helpers) EXPECT_EQ(graph->AddFilter(helper, u"Ossel Dromelle"), S_OK);
  ComPtr<IEnumPins> pins;
  source->EnumPins(pins.Put());
  ComPtr<IPin> out;
  EXPECT_EQ(pins->Next(1, out.Put(), nullptr), S_OK);
  // Only the source's first pin is handed over; joining the helpers added above is left to Render.
  EXPECT_EQ(graph->Render(out.Get()), S_OK);
  auto control = graph.As<IMediaControl>();
  auto events = graph.As<IMediaEvent>();
  control->Run();
  // A timeout leaves 0, which is neither EC_COMPLETE nor EC_ERRORABORT, so a stalled graph fails
  // the caller's check.
  int32_t code = 0;
  events->WaitForCompletion(10000, &code);
  control->Stop();
  return code;
}

TEST_F(VendorFilters, SourcesStreamFromTheServerThroughTheHelpersToTheEnd) {
  kv::testing::LoopbackHttpServer server;
  // 1600 samples at 8 kHz last 0.2 s, well within the 10 s wait.
  const std::string wav = kv::testing::SilentWav(1600);
  server.Add("/tone.wav", {200, "Content-Type: audio/L16\r\n", wav});
  const std::u16string url = kv::text::Utf8ToUtf16(server.Url("/tone.wav"));

  auto sized = Create<IBaseFilter>(CLSID_LengthAwareSource, IID_IBaseFilter);
  auto companion = Create<IBaseFilter>(CLSID_CompanionFilter, IID_IBaseFilter);
  auto audio = Create<IBaseFilter>(CLSID_MpegAudioFilter, IID_IBaseFilter);
  ASSERT_EQ(sized.As<ILengthAwareSourceControl>()
                ->SourceOpen(url.c_str(), u"audio/L16", static_cast<uint32_t>(wav.size()), 0),
            S_OK);
  EXPECT_EQ(PlayThrough(sized.Get(), {companion.Get(), audio.Get()}), EC_COMPLETE);

  auto stream = Create<IBaseFilter>(CLSID_StreamSource, IID_IBaseFilter);
  auto splitter = Create<IBaseFilter>(CLSID_MpegSplitter, IID_IBaseFilter);
  ASSERT_EQ(stream.As<IStreamSourceControl>()->SourceOpen(url.c_str(), u"audio/L16", 0, 0),
            S_OK);
  EXPECT_EQ(PlayThrough(stream.Get(), {splitter.Get()}), EC_COMPLETE);
}

TEST_F(VendorFilters, AServerThatClosesMidwayEndsPlaybackWithAnError) {
  kv::testing::LoopbackHttpServer server;
  // The last flag makes the server announce 18000 bytes, send 9000 and close.
  server.Add("/cut.wav", {200, "", kv::testing::SilentWav(16000).substr(0, 9000), false, true});
  auto source = Create<IBaseFilter>(CLSID_LengthAwareSource, IID_IBaseFilter);
  const std::u16string url = kv::text::Utf8ToUtf16(server.Url("/cut.wav"));
  // 32044 is the size of the uncut file: 16000 samples of 2 bytes plus a 44-byte WAV header. The
  // source only stores this number; the error comes from the length the server announced.
  ASSERT_EQ(source.As<ILengthAwareSourceControl>()
                ->SourceOpen(url.c_str(), u"audio/L16", 32044, 0),
            S_OK);
  EXPECT_EQ(PlayThrough(source.Get(), {}), EC_ERRORABORT);
}

}  // namespace
