#include "addon/listing/listing_budget.h"

#include <utility>

ListingBudget::ListingBudget(const ListingLimits& limits, std::stop_token stop, const MediaServerEntry& entry)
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

bool ListingBudget::MayFile() {
  if (!spent_) {
    spent_ = stop_.stop_requested() || entry_.filedItems() >= limits_.max_items ||
             entry_.filedBytes() >= limits_.max_item_bytes;
  }
  return !spent_;
}
