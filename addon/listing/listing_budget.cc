/*
 * Decides before a request or an item whether the run goes on. A refusal leaves spent_ set, and
 * both methods test it first, so nothing is granted after it.
 */
#include "addon/listing/listing_budget.h"

#include <utility>

ListingBudget::ListingBudget(const ListingLimits& limits, std::stop_token stop, MediaServerEntry& entry)
    : limits_(limits),
      stop_(std::move(stop)),
      entry_(entry),
      deadline_(std::chrono::steady_clock::now() + limits.max_duration) {}

bool ListingBudget::TakeRequest() {
  if (!spent_) {
    spent_ = stop_.stop_requested() || requests_ >= limits_.max_requests ||
             std::chrono::steady_clock::now() >= deadline_;
  }
  if (spent_) return false;
  ++requests_;
  return true;
}

bool ListingBudget::MayFile(ContentBatch& batch) {
  if (spent_) return false;
  if (stop_.stop_requested()) {
    spent_ = true;
    return false;
  }
  // The item asked for is not in the sums, hence the strict tests: with max_items 2500, 2000 filed
  // and 500 staged do not pass.
  if (entry_.filedItems() + batch.size() < limits_.max_items &&
      entry_.filedBytes() + batch.textBytes() < limits_.max_item_bytes) {
    return true;  // even if every staged item is filed
  }
  entry_.FileBatch(batch);
  spent_ = entry_.filedItems() >= limits_.max_items || entry_.filedBytes() >= limits_.max_item_bytes;
  return !spent_;
}
