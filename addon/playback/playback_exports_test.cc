// The playback exports as a host reaches them: DEZERUON.dll loaded by path
// and its functions looked up by name.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "components/httpdownload/testing/cache_home.h"
#include "addon/playback/testing/stub_graph.h"
#include "components/httpdownload/testing/loopback_http_server.h"
#include "components/httpdownload/testing/sample_media.h"
#include "include/kvupnp.h"
#include "platform/com/apartment.h"
#include "platform/media/filter_graph.h"
#include "platform/text/utf.h"

namespace {

// The library handle is static, so the tests share one loaded copy, and what one test sets inside
// the library is still there for the next.
class Exports : public ::testing::Test {
 protected:
  // RTLD_NOW binds the library's undefined functions at load, so an unresolved one fails here with
  // the text from dlerror and not in the middle of a test. RTLD_LOCAL keeps its symbols out of the
  // global scope, which leaves dlsym as the way in.
  static void SetUpTestSuite() {
    const char* build = std::getenv("KV_BUILD_DIR");
    // With KV_BUILD_DIR=/b this is /b/addon/DEZERUON.dll; without it, the path is relative to the
    // working directory.
    const std::string path = std::string(build != nullptr ? build : ".") + "/addon/DEZERUON.dll";
    addon_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(addon_, nullptr) << dlerror();
  }
  // F is a function type, taken by decltype from the public header. dlsym checks only the name, so
  // the declaration alone decides how the call is made.
  template <typename F>
  static F* Get(const char* name) {
    auto* f = reinterpret_cast<F*>(dlsym(addon_, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  static inline void* addon_ = nullptr;
};

// Control and seeking of a stream without a duration: a seek worker started
// on it ends after one query.
class NoDurationGraph final : public kv::testing::StubGraph {
 public:
  HRESULT Pause() override {
    ++pauses;
    return S_OK;
  }
  HRESULT SetPositions(REFERENCE_TIME*, uint32_t, REFERENCE_TIME*, uint32_t) override {
    ++moves;
    return S_OK;
  }
  // A stop of 0 returned with success is what the seek worker takes for "no duration": it leaves
  // after this query and before SetPositions.
  HRESULT GetPositions(REFERENCE_TIME* current, REFERENCE_TIME* stop) override {
    ++queries;
    *current = 0;
    *stop = 0;
    return S_OK;
  }
  // Atomic because the seek worker counts on its own thread while the test polls.
  std::atomic<int> pauses{0}, moves{0}, queries{0};
};

TEST_F(Exports, TransportWindowAndSoundExportsAnswerAsDocumented) {
  EXPECT_EQ(Get<decltype(KVUPNP_Play)>("KVUPNP_Play")(), 0);
  EXPECT_EQ(Get<decltype(KVUPNP_Pause)>("KVUPNP_Pause")(), 0);
  EXPECT_EQ(Get<decltype(KVUPNP_Stop)>("KVUPNP_Stop")(), 0);
  EXPECT_EQ(Get<decltype(KVUPNP_Resize)>("KVUPNP_Resize")(nullptr), 0);
  Get<decltype(KVUPNP_SetMute)>("KVUPNP_SetMute")(1);
  // Still 0 after the mute request above: the setting does not show in the answer.
  EXPECT_EQ(Get<decltype(KVUPNP_GetMute)>("KVUPNP_GetMute")(), 0);
  EXPECT_EQ(Get<decltype(KVUPNP_OpenWMPWnd)>("KVUPNP_OpenWMPWnd")(), E_FAIL);
}

TEST_F(Exports, SeekCheckAndRenderReadTheCurrentItemFormat) {
  auto set = Get<decltype(KVUPNP_SetSupplementInfo)>("KVUPNP_SetSupplementInfo");
  auto check = Get<decltype(KVUPNP_CheckSeekAchieve)>("KVUPNP_CheckSeekAchieve");
  auto render = Get<decltype(KVUPNP_Render)>("KVUPNP_Render");
  // This string and the next differ only in the fourth field. With it empty the check turns from 1
  // to 0, in line with CanStep, which wants a video/mpeg type and a nonzero size.
  ASSERT_EQ(set("video/mpeg\r\nMPEG_PS_NTSC\r\n0:30:00.000\r\n1073741824\r\n5000"), 1);
  EXPECT_EQ(check(), 1);
  ASSERT_EQ(set("video/mpeg\r\nMPEG_PS_NTSC\r\n0:30:00.000\r\n\r\n5000"), 1);
  EXPECT_EQ(check(), 0);
  // A fourth field of 100 does not help here, because the type is not video/mpeg.
  ASSERT_EQ(set("video/x-ms-wmv\r\n\r\n\r\n100\r\n"), 1);
  EXPECT_EQ(check(), 0);
  // Refused before the graph is touched, so any non-null pointer will do.
  EXPECT_EQ(render(u"http://192.0.2.1/a.wmv", reinterpret_cast<IGraphBuilder*>(this)), E_FAIL);
  // The WMV format is still set, yet the answer is E_POINTER: RenderItem tests its pointers before
  // scheme and type.
  EXPECT_EQ(render(nullptr, nullptr), E_POINTER);
  // The format lives in the shared library, so it is cleared for the tests that follow.
  Get<decltype(KVUPNP_ClearSupplementInfo)>("KVUPNP_ClearSupplementInfo")();
}

TEST_F(Exports, FastForwardPausesAndStepsOnlyWithSeeking) {
  auto forward = Get<decltype(KVUPNP_FForward)>("KVUPNP_FForward");
  auto rewind = Get<decltype(KVUPNP_FRewind)>("KVUPNP_FRewind");
  NoDurationGraph graph;
  // Without a control interface nothing is paused and no worker starts.
  EXPECT_EQ(forward(nullptr, &graph, 4), E_FAIL);
  EXPECT_EQ(graph.pauses, 0);
  // Without a seeking interface the stream is paused and the call succeeds, but no worker starts.
  EXPECT_EQ(rewind(&graph, nullptr, 5), 0);
  EXPECT_EQ(graph.pauses, 1);
  EXPECT_EQ(forward(&graph, &graph, 4), 0);
  EXPECT_EQ(graph.pauses, 2);
  // Waits up to about a second for the worker's first query.
  for (int i = 0; i < 1000 && graph.queries == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Leaves time for a move that would follow the query to show in the counts.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(graph.queries, 1);
  EXPECT_EQ(graph.moves, 0);
}

TEST_F(Exports, GetPictureRefusesWhatIsNotHttp) {
  auto picture = Get<decltype(KVUPNP_GetPicture)>("KVUPNP_GetPicture");
  char path[260];
  EXPECT_EQ(picture("HTTP://127.0.0.1/a.jpg", path), E_FAIL);
  EXPECT_EQ(picture(nullptr, path), E_FAIL);
  EXPECT_EQ(picture("http://127.0.0.1/a.jpg", nullptr), E_FAIL);
}

// A short MPEG-2 program stream made for the test; empty when ffmpeg fails.
std::string ProgramStream() {
  const std::string path = ::testing::TempDir() + "kv-render-test.mpg";
  const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                              "testsrc=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 "
                              "-c:v mpeg2video -c:a mp2 -f vob '" + path + "'";
  // Any nonzero status gives an empty string, which the caller reports as a failed precondition.
  if (std::system(command.c_str()) != 0) return {};
  std::string body = kv::testing::ReadFileBytes(path);
  std::remove(path.c_str());
  return body;
}

// Items of unknown size take the stream source; MPEG video also the
// splitter, found by its name among the registered filters. Both play to
// their ends through the real filters and graph.
TEST_F(Exports, UnsizedItemsRenderThroughTheStreamSourceAndPlay) {
  const std::string mpeg = ProgramStream();
  ASSERT_FALSE(mpeg.empty()) << "ffmpeg could not make the test stream";
  kv::testing::LoopbackHttpServer server;
  server.Add("/clip.mpg", {200, "Content-Type: video/mpeg\r\n", mpeg});
  server.Add("/tone.wav", {200, "Content-Type: audio/L16\r\n", kv::testing::SilentWav(8000)});
  auto set = Get<decltype(KVUPNP_SetSupplementInfo)>("KVUPNP_SetSupplementInfo");
  auto render = Get<decltype(KVUPNP_Render)>("KVUPNP_Render");
  // Held around the loop so that the graph and its filters outlive the apartment RenderItem enters
  // and leaves.
  ASSERT_GE(CoInitialize(nullptr), 0);
  for (auto [path, format] : {std::pair{"/clip.mpg", "video/mpeg\r\n\r\n\r\n\r\n"},
                              std::pair{"/tone.wav", "audio/L16;rate=8000;channels=1\r\n\r\n\r\n0\r\n"}}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(set(format), 1);
    auto* graph = kv::media::CreateFilterGraph({.null_outputs = true});
    ASSERT_NE(graph, nullptr);
    const std::u16string url = kv::text::Utf8ToUtf16(server.Url(path));
    ::testing::internal::CaptureStdout();
    // A result of 1 only says the source was opened; failures to connect its pins are ignored, so
    // the run below is the proof that the stream plays.
    EXPECT_EQ(render(url.c_str(), graph), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "get pin\n");
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    control->Run();
    int32_t code = 0;
    EXPECT_EQ(events->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    // The interfaces and the graph are released before the apartment is left.
    events->Release();
    control->Release();
    graph->Release();
  }
  CoUninitialize();
}

}  // namespace
