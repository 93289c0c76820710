// The process-wide control-point component and the start count.
//
// StartComponent (KVUPNP_Start) replaces any running component by a new one
// created in process and registers the context as its callback;
// ReleaseComponent (a context's destruction) lowers the count and, at 0,
// stops the component (its outstanding actions fail promptly) and forgets
// it. CurrentControlPoint gives listing runs their own reference, so the
// object outlives its release while a run still uses it. Thread-safe.
#pragma once

#include "components/controlpoint/control_point.h"
#include "platform/com/unknown.h"

// The message shown when the component cannot be created.
inline constexpr char kControlPointFailureText[] = "Can't start Controlpoint for Media Server !";

// Returns true when the component runs with the callback registered;
// counted tells whether this start adds to the start count.
bool StartComponent(ControlPointCallback* callback, bool counted);
void ReleaseComponent();
kv::com::ComPtr<ControlPoint> CurrentControlPoint();
