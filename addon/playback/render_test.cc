/*
 * Drives RenderItem, FindFilterByFriendlyName and ConnectOutputPins with fake COM filters, pins
 * and a graph, and checks the result codes and the exact order of the calls. The fixture registers
 * one class factory per fake filter; factories and filters look up the behaviours map by name when
 * they are called, so a test changes the map first and then calls the code under test. The filters
 * and the graph append to journal, which is compared whole with the expected steps. The globals
 * outlive a single test, so SetUp clears the journal and the map, and TearDown expects
 * live_objects to be back at zero.
 */
#include "addon/playback/render.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/mediafilters/vendor_filters.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/media/device_enum.h"
#include "platform/media/filter_category.h"
#include "platform/text/utf.h"

namespace {

using kv::com::ComPtr;
using kv::text::Utf16ToUtf8;

// What the fakes saw, in order.
std::vector<std::string> journal;
// Not reset between tests: an object leaked by one test also fails the TearDown check of the later
// ones in the same process.
int live_objects = 0;

// Counted in live_objects while it exists.
template <typename... I>
class Fake : public kv::com::Object<I...> {
 public:
  Fake() { ++live_objects; }
  ~Fake() override { --live_objects; }
};

struct PinConfig {
  std::string name;
  PIN_DIRECTION direction;
  bool connected;
};

class FakePin final : public Fake<IPin> {
 public:
  explicit FakePin(PinConfig config) : config_(std::move(config)) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // On success the caller owns a new reference to the peer pin. Code that only wants to know
  // whether the pin is connected must still release it, or live_objects stays above zero.
  HRESULT ConnectedTo(IPin** out) override {
    *out = nullptr;
    if (!config_.connected) return VFW_E_NOT_CONNECTED;
    *out = new FakePin({"peer", PINDIR_INPUT, true});
    return S_OK;
  }
  HRESULT QueryDirection(PIN_DIRECTION* d) override {
    *d = config_.direction;
    return S_OK;
  }
  const std::string& name() const { return config_.name; }

 private:
  PinConfig config_;
};

class FakeEnumPins final : public Fake<IEnumPins> {
 public:
  explicit FakeEnumPins(std::vector<PinConfig> pins) : pins_(std::move(pins)) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // Ignores the requested count and hands out at most one pin per call. Every call makes a new
  // FakePin from the stored config, so rendering a pin does not make it connected in a later
  // enumeration.
  HRESULT Next(uint32_t, IPin** out, uint32_t* fetched) override {
    if (fetched) *fetched = 0;
    if (next_ >= pins_.size()) return S_FALSE;
    *out = new FakePin(pins_[next_++]);
    if (fetched) *fetched = 1;
    return S_OK;
  }

 private:
  std::vector<PinConfig> pins_;
  size_t next_ = 0;
};

// How each fake filter class behaves; reset for every test.
struct FilterBehaviour {
  // With this set, the factory registered in SetUp returns null instead of a filter.
  bool create_fails = false;
  // When false, QueryInterface refuses the source control interface even for the matching class.
  bool offers_control = true;
  HRESULT open_result = S_OK;
  std::vector<PinConfig> pins;
};
// Keyed by the filter names used in SetUp. Lookups use operator[], so a filter with no entry gets
// the defaults: it can be created, offers its control, opens with S_OK and has no pins.
std::map<std::string, FilterBehaviour> behaviours;

class FakeFilter final : public Fake<IBaseFilter, ILengthAwareSourceControl, IStreamSourceControl> {
 public:
  FakeFilter(std::string name, REFCLSID clsid) : name_(std::move(name)), clsid_(clsid) {}
  // Each control interface is answered only for its own class, so asking the wrong source for a
  // control fails. The casts matter because the object has several interface bases, each with its
  // own pointer; IUnknown goes through IBaseFilter so that the identity pointer is the same at
  // each query.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    const FilterBehaviour& b = behaviours[name_];
    if (iid == IID_IUnknown || iid == IID_IBaseFilter) {
      *out = static_cast<IBaseFilter*>(this);
    } else if (iid == IID_ILengthAwareSourceControl && clsid_ == CLSID_LengthAwareSource && b.offers_control) {
      *out = static_cast<ILengthAwareSourceControl*>(this);
    } else if (iid == IID_IStreamSourceControl && clsid_ == CLSID_StreamSource && b.offers_control) {
      *out = static_cast<IStreamSourceControl*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  HRESULT GetClassID(CLSID* c) override {
    *c = clsid_;
    return S_OK;
  }
  // The enumerator gets a copy of the pins, so later changes to behaviours do not affect an
  // enumeration already begun.
  HRESULT EnumPins(IEnumPins** out) override {
    *out = new FakeEnumPins(behaviours[name_].pins);
    return S_OK;
  }
  HRESULT GetLength(int64_t*) override { return E_NOTIMPL; }
  HRESULT GetLocator(BSTR*) override { return E_NOTIMPL; }
  // Writes the journal line before returning the configured result, so a failed open is still
  // visible in the journal. The size is logged as low word, then high word.
  HRESULT SourceOpen(const OLECHAR* locator, const OLECHAR* mime, uint32_t low, uint32_t high) override {
    journal.push_back("open " + name_ + " " + Utf16ToUtf8(locator) + " " + Utf16ToUtf8(mime) + " " +
                      std::to_string(low) + " " + std::to_string(high));
    return behaviours[name_].open_result;
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  CLSID clsid_;
};

// Records AddFilter and Render; fails the AddFilter of a filter named in
// add_fails, and the Render of pins named in render_fails.
class FakeGraph final : public Fake<IGraphBuilder> {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // Casts without a check, so only FakeFilter objects may be added. A refused filter returns
  // before the journal line and before a reference is taken; an accepted one is kept alive until
  // the graph is destroyed.
  HRESULT AddFilter(IBaseFilter* filter, const OLECHAR* name) override {
    const std::string& who = static_cast<FakeFilter*>(filter)->name();
    if (add_fails == who) return E_FAIL;
    EXPECT_EQ(std::u16string(name), u"Ossel Dromelle");
    journal.push_back("add " + who);
    // Adopt takes over a reference without adding one, so this AddRef supplies the one that held_
    // later releases.
    filter->AddRef();
    held_.push_back(ComPtr<IBaseFilter>::Adopt(filter));
    return S_OK;
  }
  // Logged so that an unexpected removal breaks the journal comparison; no expected journal in
  // these tests contains "remove".
  HRESULT RemoveFilter(IBaseFilter*) override {
    journal.push_back("remove");
    return E_FAIL;
  }
  // The pin is logged before the result is chosen, so a pin that fails to render still appears in
  // the journal.
  HRESULT Render(IPin* pin) override {
    const std::string& who = static_cast<FakePin*>(pin)->name();
    journal.push_back("render " + who);
    return render_fails == who ? VFW_E_CANNOT_RENDER : S_OK;
  }
  std::string add_fails;
  std::string render_fails;

 private:
  std::vector<ComPtr<IBaseFilter>> held_;
};

const std::string kUrl = "http://192.0.2.1:8200/MediaItems/22.mpg";
// Must stay below kUrl: variables at namespace scope in one source file are initialized in order
// of definition.
const std::u16string kUrl16 = kv::text::Utf8ToUtf16(kUrl);

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    journal.clear();
    behaviours.clear();
    behaviours["LengthAwareSource"].pins = {{"out", PINDIR_OUTPUT, false}};
    behaviours["StreamSource"].pins = {{"out", PINDIR_OUTPUT, false}};
    for (auto [name, clsid] : {std::pair{"LengthAwareSource", CLSID_LengthAwareSource},
                               {"StreamSource", CLSID_StreamSource},
                               {"CompanionFilter", CLSID_CompanionFilter},
                               {"MpegAudioFilter", CLSID_MpegAudioFilter},
                               {"Splitter", CLSID_MpegSplitter}}) {
      // The lambda owns a copy of the name because the registered factory is used after this loop
      // has ended. It reads create_fails at creation time, so a test can set the flag after SetUp.
      auto factory = kv::com::MakeClassFactory([name = std::string(name), clsid]() -> FakeFilter* {
        return behaviours[name].create_fails ? nullptr : new FakeFilter(name, clsid);
      });
      cookies_.push_back(kv::com::RegisterClassFactory(clsid, factory.Get()));
    }
    // The name is one letter short of "Velko MPEG Splitter" and is registered first, with a
    // different class. A search that accepted a name shorter than the wanted text would return the
    // companion filter instead of the splitter.
    category_cookies_.push_back(kv::media::RegisterCategoryFilter(
        {CLSID_LegacyAmFilterCategory, u"Velko MPEG Splitte", CLSID_CompanionFilter, ""}));
    category_cookies_.push_back(kv::media::RegisterCategoryFilter(
        {CLSID_LegacyAmFilterCategory, u"Velko MPEG Splitter (PS)", CLSID_MpegSplitter, ""}));
    // S_FALSE, meaning COM was already initialized on this thread, is positive and also passes; it
    // too needs the matching CoUninitialize in TearDown.
    ASSERT_GE(CoInitialize(nullptr), 0);  // the host's own apartment
  }
  void TearDown() override {
    for (uint32_t c : cookies_) kv::com::RevokeClassFactory(c);
    for (uint32_t c : category_cookies_) kv::media::UnregisterCategoryFilter(c);
    CoUninitialize();
    // Meaningful here because the test body's local ComPtr objects are already destroyed when
    // TearDown runs.
    EXPECT_EQ(live_objects, 0) << "a reference was not released";
  }

  // Renders kUrl into a new graph and keeps what was printed in output_. The journal is not
  // cleared here, so callers that compare it clear it first when they run more than once.
  int32_t Run(const std::string& mime, int64_t size, const std::string& add_fails = "") {
    auto* graph = new FakeGraph;
    graph->add_fails = add_fails;
    ::testing::internal::CaptureStdout();
    int32_t r = kv::playback::RenderItem(kUrl16.c_str(), graph, mime, size);
    output_ = ::testing::internal::GetCapturedStdout();
    // Drops the creating reference. If RenderItem kept none, this destroys the graph and with it
    // the references to the added filters.
    graph->Release();
    return r;
  }

  std::string output_;
  std::vector<uint32_t> cookies_;
  std::vector<uint32_t> category_cookies_;
};

// One input with the full journal it must produce; inside the struct, journal is the expected
// list, not the global one.
struct PathCase {
  std::string mime;
  int64_t size;
  std::vector<std::string> journal;
};

// The stream source is expected for size 0 with video/mpeg or the L16 type, and the length-aware
// source for the other rows; audio/mpeg and video/mpegts use it even at size 0. The order differs
// too: the length-aware source is opened after its helper filters are added, the stream source
// before the splitter is added. Size 0x140000002 checks the split into words: low 0x40000002 is
// 1073741826, high is 1.
TEST_F(Render, ChoosesSourceAndHelpersByMimeTypeAndSize) {
  const std::string splitter_open = "open StreamSource " + kUrl + " video/mpeg 0 0";
  const std::vector<PathCase> cases = {
      {"video/mpeg", 0, {"add StreamSource", splitter_open, "add Splitter", "render out"}},
      {"video/mpeg",
       0x140000002LL,
       {"add LengthAwareSource", "add CompanionFilter", "open LengthAwareSource " + kUrl + " video/mpeg 1073741826 1",
        "render out"}},
      {"audio/L16;rate=44100;channels=2",
       0,
       {"add StreamSource", "open StreamSource " + kUrl + " audio/L16;rate=44100;channels=2 0 0", "render out"}},
      {"audio/L16", 10, {"add LengthAwareSource", "add CompanionFilter", "open LengthAwareSource " + kUrl + " audio/L16 10 0", "render out"}},
      {"audio/mpeg",
       0,
       {"add LengthAwareSource", "add CompanionFilter", "add MpegAudioFilter",
        "open LengthAwareSource " + kUrl + " audio/mpeg 0 0", "render out"}},
      {"audio/mpeg", 3000, {"add LengthAwareSource", "add CompanionFilter", "add MpegAudioFilter", "open LengthAwareSource " + kUrl + " audio/mpeg 3000 0", "render out"}},
      {"video/mpegts", 0, {"add LengthAwareSource", "add CompanionFilter", "open LengthAwareSource " + kUrl + " video/mpegts 0 0", "render out"}},
      {"video/avi", 0, {"add LengthAwareSource", "add CompanionFilter", "open LengthAwareSource " + kUrl + " video/avi 0 0", "render out"}},
  };
  for (const PathCase& c : cases) {
    journal.clear();
    EXPECT_EQ(Run(c.mime, c.size), 1) << c.mime;
    EXPECT_EQ(journal, c.journal) << c.mime << " " << c.size;
    EXPECT_EQ(output_, "get pin\n");
  }
}

// The MIME types cover a wrong type, an empty one, wrong letter case, a cut-off name and one that
// is too long. "video/mpeg;" has 11 characters, so 249 more make 260, which is refused, while 248
// more make 259, which is accepted.
TEST_F(Render, RefusesOtherSchemesAndUnrenderableMimeTypesBeforeTouchingAnything) {
  for (const std::string& mime : {std::string("video/x-ms-wmv"), std::string(""), std::string("Video/MPEG"),
                                  std::string("video/mpe"), std::string("audio/l16"),
                                  "video/mpeg;" + std::string(249, 'p')}) {
    EXPECT_EQ(Run(mime, 0), E_FAIL) << mime;
  }
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(Run("video/mpeg;" + std::string(248, 'p'), 1), 1);  // 259 characters still fit

  auto* graph = new FakeGraph;
  // Drops the steps of the successful run above, so the later emptiness check covers just the
  // refused locators and null arguments.
  journal.clear();
  // Near misses of the scheme: a longer scheme that starts with http, and "http:/" with one slash
  // missing.
  for (const char16_t* locator : {u"https://192.0.2.1/a.mpg", u"ftp://192.0.2.1/a.mpg", u"http:/", u"", u"httpx://a"}) {
    EXPECT_EQ(kv::playback::RenderItem(locator, graph, "video/mpeg", 0), E_FAIL);
  }
  EXPECT_EQ(kv::playback::RenderItem(nullptr, graph, "video/mpeg", 0), E_POINTER);
  EXPECT_EQ(kv::playback::RenderItem(kUrl16.c_str(), nullptr, "video/mpeg", 0), E_POINTER);
  EXPECT_TRUE(journal.empty());
  // The scheme is matched without regard to case, unlike the MIME types above.
  EXPECT_EQ(kv::playback::RenderItem(u"HTTP://192.0.2.1/a.mpg", graph, "video/mpeg", 5), 1);
  graph->Release();
}

// arrange changes behaviours just before the run, while add_fails names a filter that the graph
// itself refuses.
struct StepCase {
  std::string name;
  std::function<void()> arrange;
  std::string mime;
  int64_t size;
  std::string add_fails;
  int32_t result;
  std::vector<std::string> journal;
};

// Expected codes: -5 when the source cannot be created or added, -50 when a helper filter cannot,
// -6 when the source lacks its control, -7 when the length-aware open fails and -9 when the stream
// open fails. Each journal ends at the last step that was reached, with no removal of filters
// added earlier.
TEST_F(Render, EachFailingStepHasItsCodeAndLeavesWhatWasAdded) {
  const std::string sized_open = "open LengthAwareSource " + kUrl + " video/avi 9 0";
  const std::string unsized_open = "open StreamSource " + kUrl + " video/mpeg 0 0";
  const std::vector<StepCase> cases = {
      {"no length-aware source", [] { behaviours["LengthAwareSource"].create_fails = true; }, "video/avi", 9, "", -5, {}},
      {"length-aware source not added", [] {}, "video/avi", 9, "LengthAwareSource", -5, {}},
      {"no companion", [] { behaviours["CompanionFilter"].create_fails = true; }, "video/avi", 9, "", -50,
       {"add LengthAwareSource"}},
      {"companion not added", [] {}, "video/avi", 9, "CompanionFilter", -50, {"add LengthAwareSource"}},
      {"no audio filter", [] { behaviours["MpegAudioFilter"].create_fails = true; }, "audio/mpeg", 9, "", -50,
       {"add LengthAwareSource", "add CompanionFilter"}},
      {"no length-aware control", [] { behaviours["LengthAwareSource"].offers_control = false; }, "video/avi", 9, "",
       -6, {"add LengthAwareSource", "add CompanionFilter"}},
      {"length-aware open fails", [] { behaviours["LengthAwareSource"].open_result = E_FAIL; }, "video/avi", 9, "",
       -7, {"add LengthAwareSource", "add CompanionFilter", sized_open}},
      {"no stream source", [] { behaviours["StreamSource"].create_fails = true; }, "video/mpeg", 0, "", -5, {}},
      {"no stream control", [] { behaviours["StreamSource"].offers_control = false; }, "video/mpeg", 0, "", -6,
       {"add StreamSource"}},
      {"stream open fails", [] { behaviours["StreamSource"].open_result = E_FAIL; }, "video/mpeg", 0, "", -9,
       {"add StreamSource", unsized_open}},
      {"splitter not added", [] {}, "video/mpeg", 0, "Splitter", -50, {"add StreamSource", unsized_open}},
      {"splitter not creatable", [] { behaviours["Splitter"].create_fails = true; }, "video/mpeg", 0, "", -50,
       {"add StreamSource", unsized_open}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    // Undoes the previous row's arrange, so this must come before c.arrange(). The values follow
    // the field order: create_fails, offers_control, open_result, pins.
    behaviours["LengthAwareSource"] = {false, true, S_OK, {{"out", PINDIR_OUTPUT, false}}};
    behaviours["StreamSource"] = {false, true, S_OK, {{"out", PINDIR_OUTPUT, false}}};
    behaviours["CompanionFilter"] = behaviours["MpegAudioFilter"] = behaviours["Splitter"] = {};
    c.arrange();
    EXPECT_EQ(Run(c.mime, c.size, c.add_fails), c.result);
    EXPECT_EQ(journal, c.journal);
    EXPECT_EQ(output_, "");
  }
}

TEST_F(Render, NoRegisteredSplitterGivesMinus50WithTheSourceLeftInTheGraph) {
  for (uint32_t c : category_cookies_) kv::media::UnregisterCategoryFilter(c);
  // Forgets the revoked cookies so that TearDown does not unregister them a second time.
  category_cookies_.clear();
  // Same splitter class under another name: the lookup goes by friendly name, so the class being
  // available does not help.
  category_cookies_.push_back(kv::media::RegisterCategoryFilter(
      {CLSID_LegacyAmFilterCategory, u"Other Splitter", CLSID_MpegSplitter, ""}));
  EXPECT_EQ(Run("video/mpeg", 0), -50);
  EXPECT_EQ(journal, (std::vector<std::string>{"add StreamSource", "open StreamSource " + kUrl + " video/mpeg 0 0"}));
}

TEST_F(Render, FindFilterByFriendlyNameTakesTheFirstPrefixMatch) {
  ComPtr<IBaseFilter> found;
  // Skips the shorter first entry and matches "Velko MPEG Splitter (PS)", whose name starts with
  // the wanted text.
  EXPECT_EQ(kv::playback::FindFilterByFriendlyName(found.Put(), u"Velko MPEG Splitter"), S_OK);
  ASSERT_TRUE(found);
  CLSID clsid{};
  found->GetClassID(&clsid);
  EXPECT_EQ(clsid, CLSID_MpegSplitter);
  found.Reset();
  EXPECT_EQ(kv::playback::FindFilterByFriendlyName(found.Put(), u"Velko"), S_OK);
  found->GetClassID(&clsid);
  EXPECT_EQ(clsid, CLSID_CompanionFilter);  // the first in the category
  found.Reset();
  // The prefix comparison is case-sensitive, and a failed search leaves the output pointer null.
  EXPECT_EQ(kv::playback::FindFilterByFriendlyName(found.Put(), u"velko"), VFW_E_NOT_FOUND);
  EXPECT_FALSE(found);
}

// "in" is skipped for its direction and "busy" because it already has a peer, which leaves "audio"
// and "video" in enumeration order.
TEST_F(Render, ConnectOutputPinsRendersOnlyUnconnectedOutputsAndStopsAtAFailure) {
  behaviours["StreamSource"].pins = {{"in", PINDIR_INPUT, false},
                                     {"busy", PINDIR_OUTPUT, true},
                                     {"audio", PINDIR_OUTPUT, false},
                                     {"video", PINDIR_OUTPUT, false}};
  auto* graph = new FakeGraph;
  ComPtr<IBaseFilter> source = ComPtr<IBaseFilter>::Adopt(new FakeFilter("StreamSource", CLSID_StreamSource));
  // S_FALSE is the expected result of a complete walk; it is also what FakeEnumPins returns when
  // its pins run out. A caller must not read it as a failure.
  EXPECT_EQ(kv::playback::ConnectOutputPins(graph, source.Get()), S_FALSE);
  EXPECT_EQ(journal, (std::vector<std::string>{"render audio", "render video"}));

  journal.clear();
  // "audio" comes before "video", so a journal without "video" shows that the walk stopped at the
  // failure.
  graph->render_fails = "audio";
  EXPECT_EQ(kv::playback::ConnectOutputPins(graph, source.Get()), VFW_E_CANNOT_RENDER);
  EXPECT_EQ(journal, (std::vector<std::string>{"render audio"}));
  graph->Release();

  // Render itself does not look at the outcome.
  journal.clear();
  // A video/avi item selects the length-aware source, so its pin is the one that has to fail.
  behaviours["LengthAwareSource"].pins = {{"bad", PINDIR_OUTPUT, false}};
  auto* failing = new FakeGraph;
  failing->render_fails = "bad";
  EXPECT_EQ(kv::playback::RenderItem(kUrl16.c_str(), failing, "video/avi", 1), 1);
  failing->Release();
}

}  // namespace
