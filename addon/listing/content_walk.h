// The two walks of a listing run over a server's ContentDirectory, page by
// page (kPageSize objects a request), each page parsed once as a
// DidlDocument, its objects read once each (ObjectReader), its items staged
// by AddContentItem and filed together when the page has been walked, so
// that the host sees a page's items appear at once, in the lists' order.
//
// Both walks stop early, as on an empty page, when a page repeats the
// previous one exactly (a server that ignores StartingIndex) or when the
// starting index would pass 2^32 - 1. A page that is not a well-formed
// document, or that runs out of memory while it is walked, counts as a
// failed request; the entry records why (RecordPageFailure). Every request
// and every filing is first granted by the run's budget; once it is spent
// the walks end at once with what they have filed.
//
// Both file an item that the server marks as a reference to an object seen
// before in the same walk only once (reference_filter.h).
//
// Thread safety: run on the entry's listing thread; see classify.h.
#pragma once

#include <string>

#include "addon/listing/listing_budget.h"
#include "addon/model/media_server_entry.h"
#include "components/controlpoint/control_point.h"

// kDone: listed to the end; kFailed: a request of the walk failed; kStopped:
// the budget was spent (what was filed stays).
enum class WalkResult { kDone, kFailed, kStopped };

// Empties the entry's lists and searches the root for all video, audio and
// image items through the component; containers in the result are neither
// descended nor filed. kDone when the search ran to its end (also when it
// found nothing), kFailed when a request failed (what was filed so far stays
// in the lists), kStopped when the budget was spent.
WalkResult SearchAllMedia(MediaServerEntry& entry, ControlPoint* component, ListingBudget& budget);

// Lists the container and, depth first in document order, every container
// in it: each container is browsed once per walk (a container that lists an
// ancestor, or one reached before, is skipped), at most kMaxBrowseDepth
// levels deep; a container without an id is skipped. When the browse of an
// inner container fails, the rest of its parent's page is dropped and the
// parent goes on with its next page. kDone when the container was listed to
// its end, kFailed when one of its own requests failed, kStopped when the
// budget was spent anywhere in the walk.
WalkResult BrowseContainer(MediaServerEntry& entry, ControlPoint* component, ListingBudget& budget,
                           const std::string& container_id);
