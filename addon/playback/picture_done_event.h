// PictureDoneEvent: the process-wide auto-reset event that a picture
// download's completion signals. KVUPNP_Create makes a new one (replacing
// any earlier one) and KVUPNP_Delete closes it. Holders of the shared
// pointer may still signal an event that has been closed; nobody waits on
// it then. Thread-safe.
#pragma once

#include <memory>

#include "platform/sync/event.h"

void MakePictureDoneEvent();
void ClosePictureDoneEvent();
// The current event, or null when none is open.
std::shared_ptr<kv::sync::AutoResetEvent> CurrentPictureDoneEvent();
