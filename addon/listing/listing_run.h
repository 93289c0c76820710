// The listing run of one media server: the body of the run's own thread.
#pragma once

#include "components/controlpoint/control_point.h"

class MediaServerEntry;

// ListServerContent: enters a COM apartment (when it cannot, calls
// entry.CancelRun() and returns), entry.BeginRun(), fills the entry's lists
// by Search, or by Browse from the root when the search fails, then
// entry.EndRun(), calls the entry's listingDone with (0, 0, 0, callbackUser)
// when it has one, and leaves the apartment. Every request goes to
// component, which the caller keeps alive for the run; with a null
// component every request fails.
void ListServerContent(MediaServerEntry& entry, ControlPoint* component);
