// The playback exports as a host reaches them: DEZERUON.dll loaded by path
// and its functions looked up by name.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "include/kvupnp.h"
#include "platform/media/graph.h"

namespace {

class Exports : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* build = std::getenv("KV_BUILD_DIR");
    const std::string path = std::string(build != nullptr ? build : ".") + "/addon/DEZERUON.dll";
    addon_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(addon_, nullptr) << dlerror();
  }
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
class NoDurationGraph final : public IMediaControl, public IMediaSeeking {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT Run() override { return S_OK; }
  HRESULT Pause() override {
    ++pauses;
    return S_OK;
  }
  HRESULT Stop() override { return S_OK; }
  HRESULT GetState(int32_t, FILTER_STATE*) override { return E_NOTIMPL; }
  HRESULT GetDuration(REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT GetCurrentPosition(REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT GetStopPosition(REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT SetPositions(REFERENCE_TIME*, uint32_t, REFERENCE_TIME*, uint32_t) override {
    ++moves;
    return S_OK;
  }
  HRESULT GetPositions(REFERENCE_TIME* current, REFERENCE_TIME* stop) override {
    ++queries;
    *current = 0;
    *stop = 0;
    return S_OK;
  }
  std::atomic<int> pauses{0}, moves{0}, queries{0};
};

TEST_F(Exports, TransportWindowAndSoundExportsAnswerAsDocumented) {
  EXPECT_EQ(Get<decltype(KVUPNP_Play)>("KVUPNP_Play")(), 0);
  EXPECT_EQ(Get<decltype(KVUPNP_Pause)>("KVUPNP_Pause")(), 0);
  EXPECT_EQ(Get<decltype(KVUPNP_Stop)>("KVUPNP_Stop")(), 0);
  EXPECT_EQ(Get<decltype(KVUPNP_Resize)>("KVUPNP_Resize")(nullptr), 0);
  Get<decltype(KVUPNP_SetMute)>("KVUPNP_SetMute")(1);
  EXPECT_EQ(Get<decltype(KVUPNP_GetMute)>("KVUPNP_GetMute")(), 0);
  EXPECT_EQ(Get<decltype(KVUPNP_OpenWMPWnd)>("KVUPNP_OpenWMPWnd")(), E_FAIL);
}

TEST_F(Exports, SeekCheckAndRenderReadTheCurrentItemFormat) {
  auto set = Get<decltype(KVUPNP_SetSupplementInfo)>("KVUPNP_SetSupplementInfo");
  auto check = Get<decltype(KVUPNP_CheckSeekAchieve)>("KVUPNP_CheckSeekAchieve");
  auto render = Get<decltype(KVUPNP_Render)>("KVUPNP_Render");
  ASSERT_EQ(set("video/mpeg\r\nMPEG_PS_NTSC\r\n0:30:00.000\r\n1073741824\r\n5000"), 1);
  EXPECT_EQ(check(), 1);
  ASSERT_EQ(set("video/mpeg\r\nMPEG_PS_NTSC\r\n0:30:00.000\r\n\r\n5000"), 1);
  EXPECT_EQ(check(), 0);
  ASSERT_EQ(set("video/x-ms-wmv\r\n\r\n\r\n100\r\n"), 1);
  EXPECT_EQ(check(), 0);
  // Refused before the graph is touched, so any non-null pointer will do.
  EXPECT_EQ(render(u"http://192.0.2.1/a.wmv", reinterpret_cast<IGraphBuilder*>(this)), E_FAIL);
  EXPECT_EQ(render(nullptr, nullptr), E_POINTER);
  Get<decltype(KVUPNP_ClearSupplementInfo)>("KVUPNP_ClearSupplementInfo")();
}

TEST_F(Exports, FastForwardPausesAndStepsOnlyWithSeeking) {
  auto forward = Get<decltype(KVUPNP_FForward)>("KVUPNP_FForward");
  auto rewind = Get<decltype(KVUPNP_FRewind)>("KVUPNP_FRewind");
  NoDurationGraph graph;
  EXPECT_EQ(forward(nullptr, &graph, 4), E_FAIL);
  EXPECT_EQ(graph.pauses, 0);
  EXPECT_EQ(rewind(&graph, nullptr, 5), 0);
  EXPECT_EQ(graph.pauses, 1);
  EXPECT_EQ(forward(&graph, &graph, 4), 0);
  EXPECT_EQ(graph.pauses, 2);
  for (int i = 0; i < 1000 && graph.queries == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

}  // namespace
