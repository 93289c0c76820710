/*
 * Fills the entry by search, or by browse when the search fails, and ends the run before the host
 * hears of it.
 */
#include "addon/listing/listing_run.h"

#include <exception>
#include <utility>

#include "addon/listing/content_walk.h"
#include "addon/listing/listing_budget.h"
#include "addon/listing/listing_settings.h"
#include "addon/model/media_server_entry.h"
#include "platform/com/apartment.h"

void ListServerContent(MediaServerEntry& entry, ControlPoint* component, const ListingLimits& limits,
                       std::stop_token stop) {
  if (FAILED(CoInitialize(nullptr))) {
    entry.CancelRun();
    return;
  }
  entry.BeginRun();
  try {
    ListingBudget budget(limits, std::move(stop), entry);
    // kStopped does not lead to the browse: the budget is spent by then, so clearing the lists
    // would lose what was filed with no request left to replace it.
    if (SearchAllMedia(entry, component, budget) == WalkResult::kFailed) {
      entry.ClearContentLists();
      BrowseContainer(entry, component, budget, kRootContainerId);
    }
  } catch (const std::exception&) {
    // Out of memory outside a page: the run ends with what it has filed.
  }
  entry.EndRun();
  if (ListingDoneCallback done = entry.listingDone()) done(0, 0, 0, entry.callbackUser());
  CoUninitialize();
}
