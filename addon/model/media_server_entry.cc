#include "addon/model/media_server_entry.h"

#include <utility>

namespace {

uint64_t TextBytes(const ContentItem& item) {
  return item.title.size() + item.objectId.size() + item.resourceUrl.size() + item.supplementInfo.size() +
         item.channelNr.size() + item.scheduledStart.size() + item.scheduledEnd.size();
}

}  // namespace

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
    filedItems_.store(0, std::memory_order_relaxed);
    filedBytes_.store(0, std::memory_order_relaxed);
  }
  // `replaced` now holds the generation before the retired one; it is freed
  // here, outside the lock.
}

bool MediaServerEntry::InsertContentItem(std::unique_ptr<ContentItem> item, Genre genre) {
  const uint64_t bytes = TextBytes(*item);
  std::lock_guard lock(mutex_);
  ContentList* list = nullptr;
  switch (genre) {
    case Video:
      list = &lists_.videoItems;
      break;
    case Music:
      list = &lists_.musicItems;
      break;
    case Picture:
      list = &lists_.pictureItems;
      break;
  }
  if (list == nullptr || !list->InsertContentItem(std::move(item))) return false;
  filedItems_.store(filedItems_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  filedBytes_.store(filedBytes_.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
  return true;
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
