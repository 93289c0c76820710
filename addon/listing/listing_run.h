// The listing run of one media server: the body of the run's own thread.
#pragma once

#include <stop_token>

#include "addon/listing/listing_limits.h"
#include "components/controlpoint/control_point.h"

class MediaServerEntry;

// ListServerContent: enters a COM apartment (when it cannot, calls
// entry.CancelRun() and returns), entry.BeginRun(), fills the entry's lists
// by Search, or by Browse from the root when the search fails, then
// entry.EndRun(), calls the entry's listingDone with (0, 0, 0, callbackUser)
// when it has one, and leaves the apartment. Every request goes to
// component, which the caller keeps alive for the run; with a null
// component every request fails. The run keeps within limits, and a stop
// asked through stop ends it at its next request or item; either way it
// keeps what it has filed and ends as above.
void ListServerContent(MediaServerEntry& entry, ControlPoint* component, const ListingLimits& limits,
                       std::stop_token stop);
