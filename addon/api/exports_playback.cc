// Placeholder bodies of the playback exports until playback lands.
#include "include/kvupnp.h"
#include "platform/com/hresult.h"

extern "C" {
KVUPNP_API int32_t KVUPNP_Render(const char16_t*, struct IGraphBuilder*) { return E_FAIL; }
KVUPNP_API int32_t KVUPNP_Play(void) { return 0; }
KVUPNP_API int32_t KVUPNP_Pause(void) { return 0; }
KVUPNP_API int32_t KVUPNP_Stop(void) { return 0; }
KVUPNP_API int32_t KVUPNP_Resize(KvRect*) { return 0; }
KVUPNP_API void KVUPNP_SetMute(int32_t) {}
KVUPNP_API int32_t KVUPNP_GetMute(void) { return 0; }
KVUPNP_API int32_t KVUPNP_OpenWMPWnd(void) { return E_FAIL; }
KVUPNP_API int32_t KVUPNP_FForward(struct IMediaControl* control, struct IMediaSeeking*, int32_t) {
  return control == nullptr ? E_FAIL : 0;
}
KVUPNP_API int32_t KVUPNP_FRewind(struct IMediaControl* control, struct IMediaSeeking*, int32_t) {
  return control == nullptr ? E_FAIL : 0;
}
KVUPNP_API int32_t KVUPNP_CheckSeekAchieve(void) { return 0; }
KVUPNP_API int32_t KVUPNP_GetPicture(const char*, char*) { return E_FAIL; }
}
