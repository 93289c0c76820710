#include "addon/model/media_server_entry.h"

#include <utility>

MediaServerEntry::MediaServerEntry(std::string display_name, std::string udn, kv::com::ComPtr<MediaDevice> device,
                                   ListingDoneCallback listing_done, int32_t callback_user)
    : displayName_(std::move(display_name)),
      udn_(std::move(udn)),
      device_(std::move(device)),
      listingDone_(listing_done),
      callbackUser_(callback_user) {}

// Of two requests in a row, the first sets the mark and gets true, the second finds the mark and
// gets false. The mark covers the time until BeginRun sets Listing.
bool MediaServerEntry::RequestRun() {
  std::lock_guard lock(run_mutex_);
  if (listingState_ == ListingState::Listed) listingState_ = ListingState::NotListed;
  if (listingState_ != ListingState::NotListed || runMarked_) return false;
  runMarked_ = true;
  return true;
}

void MediaServerEntry::CancelRun() {
  std::lock_guard lock(run_mutex_);
  runMarked_ = false;
}

void MediaServerEntry::BeginRun() {
  {
    std::lock_guard lock(mutex_);
    pageFailure_.reset();
  }
  listingState_ = ListingState::Listing;
}

// Both change under one lock: a request that saw Listed with the mark still set would be refused
// and lost.
void MediaServerEntry::EndRun() {
  std::lock_guard lock(run_mutex_);
  listingState_ = ListingState::Listed;
  runMarked_ = false;
}

void MediaServerEntry::RecordPageFailure(PageFailure failure) {
  std::lock_guard lock(mutex_);
  pageFailure_ = std::move(failure);
}

std::optional<PageFailure> MediaServerEntry::lastPageFailure() const {
  std::lock_guard lock(mutex_);
  return pageFailure_;
}

void MediaServerEntry::ClearContentLists() {
  auto replaced = std::make_unique<Lists>();
  {
    std::lock_guard lock(mutex_);
    std::swap(*replaced, lists_);
    std::swap(replaced, retired_);
    filedItems_.store(0, std::memory_order_relaxed);
    filedBytes_.store(0, std::memory_order_relaxed);
  }
  // `replaced` now holds the generation before the retired one; it is freed
  // here, outside the lock.
}

void MediaServerEntry::FileBatch(ContentBatch& batch) {
  std::lock_guard lock(mutex_);
  // Publishes the counts and empties the batch however the filing ends.
  struct Filing {
    MediaServerEntry& entry;
    ContentBatch& batch;
    uint64_t items = entry.filedItems_.load(std::memory_order_relaxed);
    uint64_t bytes = entry.filedBytes_.load(std::memory_order_relaxed);
    ~Filing() {
      entry.filedItems_.store(items, std::memory_order_relaxed);
      entry.filedBytes_.store(bytes, std::memory_order_relaxed);
      batch.Clear();
    }
  } filing{*this, batch};
  batch.ForEach([&](Genre genre, const ContentItem& item) {
    ContentList* list = ListOf(genre);
    if (list == nullptr || !list->InsertContentItem(item)) return;
    ++filing.items;
    filing.bytes += item.TextBytes();
  });
}

int32_t MediaServerEntry::ContentCount(int32_t genre) const {
  std::lock_guard lock(mutex_);
  const ContentList* list = ListOf(genre);
  return list == nullptr ? 0 : static_cast<int32_t>(list->size());
}

const ContentList* MediaServerEntry::ListOf(int32_t genre) const {
  switch (genre) {
    case Video:
      return &lists_.videoItems;
    case Music:
      return &lists_.musicItems;
    case Picture:
      return &lists_.pictureItems;
    default:
      return nullptr;
  }
}
