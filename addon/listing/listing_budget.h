// ListingBudget: what one listing run may still do under its limits
// (ListingLimits) and its stop request. Once a bound is reached or a stop
// is asked, the budget stays spent for the rest of the run, so every walk
// and every page of the run ends. Used on the run's thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>

#include "addon/listing/listing_limits.h"
#include "addon/model/content_batch.h"
#include "addon/model/media_server_entry.h"

class ListingBudget {
 public:
  // The run's clock starts here.
  ListingBudget(const ListingLimits& limits, std::stop_token stop, MediaServerEntry& entry);

  // True, counting the request, when one more request may be sent: fewer
  // than max_requests sent so far, the run younger than max_duration, and
  // no stop asked.
  bool TakeRequest();
  // True when one more item may be filed: the entry's lists hold fewer than
  // max_items items and less than max_item_bytes of text, and no stop was
  // asked. The items staged in the batch count as filed: when they could
  // reach a bound, the batch is filed first, so that the answer is exact.
  bool MayFile(ContentBatch& batch);
  bool spent() const { return spent_; }

 private:
  const ListingLimits limits_;
  const std::stop_token stop_;
  MediaServerEntry& entry_;
  const std::chrono::steady_clock::time_point deadline_;
  uint64_t requests_ = 0;
  bool spent_ = false;
};
