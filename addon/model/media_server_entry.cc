#include "addon/model/media_server_entry.h"

#include <utility>

MediaServerEntry::MediaServerEntry(std::string display_name, std::string udn, kv::com::ComPtr<MediaDevice> device,
                                   ListingDoneCallback listing_done, int32_t callback_user)
    : displayName_(std::move(display_name)),
      udn_(std::move(udn)),
      device_(std::move(device)),
      listingDone_(listing_done),
      callbackUser_(callback_user) {}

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
  }
  // `replaced` now holds the generation before the retired one; it is freed
  // here, outside the lock.
}

bool MediaServerEntry::InsertContentItem(std::unique_ptr<ContentItem> item, Genre genre) {
  std::lock_guard lock(mutex_);
  switch (genre) {
    case Video:
      return lists_.videoItems.InsertContentItem(std::move(item));
    case Music:
      return lists_.musicItems.InsertContentItem(std::move(item));
    case Picture:
      return lists_.pictureItems.InsertContentItem(std::move(item));
  }
  return false;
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
