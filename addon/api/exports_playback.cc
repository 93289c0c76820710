// The playback exports: rendering, transport, fast forward and rewind, the
// seek check and picture download. Each checks its arguments, calls into
// addon/playback and converts the result; no exception leaves an export.
#include "addon/model/current_item_format.h"
#include "addon/playback/picture_download.h"
#include "addon/playback/render.h"
#include "addon/playback/seek_worker.h"
#include "include/kvupnp.h"

namespace {

// Runs fn, turning an exception (out of memory) into failure.
template <typename Fn>
int32_t Guarded(Fn&& fn, int32_t on_exception) noexcept {
  try {
    return fn();
  } catch (...) {
    return on_exception;
  }
}

}  // namespace

extern "C" {

KVUPNP_API int32_t KVUPNP_Render(const char16_t* locator, struct IGraphBuilder* graph) {
  return Guarded(
      [&] {
        const CurrentItemFormat& format = TheCurrentItemFormat();
        return kv::playback::RenderItem(locator, graph, format.mimeType, format.size);
      },
      E_OUTOFMEMORY);
}

KVUPNP_API int32_t KVUPNP_Play(void) {
  kv::playback::EndStepping();
  return 0;
}

KVUPNP_API int32_t KVUPNP_Pause(void) {
  kv::playback::EndStepping();
  return 0;
}

KVUPNP_API int32_t KVUPNP_Stop(void) {
  kv::playback::EndStepping();
  return 0;
}

// The add-on has no window and no sound of its own.
KVUPNP_API int32_t KVUPNP_Resize(KvupnpRect*) { return 0; }
KVUPNP_API void KVUPNP_SetMute(int32_t) {}
KVUPNP_API int32_t KVUPNP_GetMute(void) { return 0; }
KVUPNP_API int32_t KVUPNP_OpenWMPWnd(void) { return E_FAIL; }

KVUPNP_API int32_t KVUPNP_FForward(struct IMediaControl* control, struct IMediaSeeking* seeking, int32_t speed) {
  return kv::playback::StartStepping(control, seeking, kv::playback::ForwardMultiplier(speed), true);
}

KVUPNP_API int32_t KVUPNP_FRewind(struct IMediaControl* control, struct IMediaSeeking* seeking, int32_t speed) {
  return kv::playback::StartStepping(control, seeking, kv::playback::RewindMultiplier(speed), false);
}

KVUPNP_API int32_t KVUPNP_CheckSeekAchieve(void) {
  const CurrentItemFormat& format = TheCurrentItemFormat();
  return kv::playback::CanStep(format.mimeType, format.size) ? 1 : 0;
}

KVUPNP_API int32_t KVUPNP_GetPicture(const char* locator, char* localPath) {
  return Guarded(
      [&] {
        return kv::playback::GetPicture(locator, localPath, kv::playback::TheDownloadLibrary(),
                                        kv::playback::kPictureWaitBound);
      },
      E_FAIL);
}

}  // extern "C"
