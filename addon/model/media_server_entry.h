// MediaServerEntry: one discovered media server with its three genre lists.
//
// Threads: the listing run of the entry writes the lists; the host's thread
// reads them; notification threads change the listing state. The lists are
// guarded by the entry's own lock, held for every insertion, clearing and
// read, so a reader never sees a list in the middle of a change. Entries are
// shared (std::shared_ptr): a listing run or a reader keeps its entry alive
// even after the server has been removed from the context.
//
// Text lifetime: a text read from an item stays valid at least until the
// next listing run of the entry clears its lists. Clearing keeps the lists it
// replaces for one more generation, so a text read just before a clear is
// still valid just after it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "addon/model/content_batch.h"
#include "addon/model/content_list.h"
#include "addon/model/genre.h"
#include "components/controlpoint/control_point.h"
#include "include/kvupnp.h"
#include "platform/com/unknown.h"

using ListingDoneCallback = KvupnpListingDoneCallback;

enum class ListingState : uint8_t { NotListed = 0, Listed = 1, Listing = 2 };

// A result page that a listing run could not read, kept for diagnosis.
struct PageFailure {
  std::string request;         // "Search", or "Browse " and the container id
  uint32_t startingIndex = 0;  // of the page
  ptrdiff_t offset = 0;        // byte of the page's UTF-8 text where reading stopped
  std::string reason;          // the parser's description
};

class MediaServerEntry {
 public:
  MediaServerEntry(std::string display_name, std::string udn, kv::com::ComPtr<MediaDevice> device,
                   ListingDoneCallback listing_done, int32_t callback_user);
  MediaServerEntry(const MediaServerEntry&) = delete;
  MediaServerEntry& operator=(const MediaServerEntry&) = delete;

  const std::string& displayName() const { return displayName_; }
  const std::string& udn() const { return udn_; }
  MediaDevice* device() const { return device_.Get(); }
  ListingDoneCallback listingDone() const { return listingDone_; }
  int32_t callbackUser() const { return callbackUser_; }

  ListingState listingState() const { return listingState_.load(); }

  // The run protocol, one listing run at a time:
  //   RequestRun (OnServerReady): a Listed entry becomes NotListed; a
  //     NotListed entry with no run marked is marked, and true tells the
  //     caller to start a run; otherwise false.
  //   CancelRun: the marked run could not start (no thread, no apartment);
  //     the mark goes, the state stays.
  //   BeginRun: the run has begun; the state becomes Listing and the last
  //     run's page failure is forgotten.
  //   EndRun: the run has ended; the state becomes Listed and the mark goes,
  //     so a notification from here on starts a new run.
  bool RequestRun();
  void CancelRun();
  void BeginRun();
  void EndRun();

  // The last page of the current (or last) run that could not be read.
  void RecordPageFailure(PageFailure failure);
  std::optional<PageFailure> lastPageFailure() const;

  // Empties the three lists (ClearContentLists of the listing run).
  void ClearContentLists();

  // Files the batch's items in arrival order, each in the list of its genre
  // (Video, Picture or Music) unless it is a duplicate there, under one
  // taking of the lock; empties the batch. May throw std::bad_alloc; the
  // items filed before it stay filed, and the batch is emptied all the same.
  void FileBatch(ContentBatch& batch);
  // The items filed since the last clear, in all three lists, and the bytes
  // of their texts (what a listing run's bounds count).
  uint64_t filedItems() const { return filedItems_.load(std::memory_order_relaxed); }
  uint64_t filedBytes() const { return filedBytes_.load(std::memory_order_relaxed); }

  // Number of items of a genre; 0 for an unknown genre.
  int32_t ContentCount(int32_t genre) const;

  // Calls read(const ContentItem&) under the lock with the item at that
  // position of the genre's list (its server this entry); false (and no
  // call) when there is none.
  template <typename Read>
  bool ReadItem(int32_t genre, int32_t index, Read&& read) const {
    std::lock_guard lock(mutex_);
    const ContentList* list = ListOf(genre);
    ContentItem item;
    if (list == nullptr || index < 0 || !list->At(static_cast<size_t>(index), &item)) return false;
    item.server = const_cast<MediaServerEntry*>(this);
    read(item);
    return true;
  }

 private:
  struct Lists {
    ContentList videoItems;
    ContentList musicItems;
    ContentList pictureItems;
  };

  const ContentList* ListOf(int32_t genre) const;
  ContentList* ListOf(int32_t genre) { return const_cast<ContentList*>(std::as_const(*this).ListOf(genre)); }

  mutable std::mutex mutex_;
  Lists lists_;
  std::unique_ptr<Lists> retired_;  // the lists before the last clear
  const std::string displayName_;
  const std::string udn_;
  const kv::com::ComPtr<MediaDevice> device_;
  const ListingDoneCallback listingDone_;
  const int32_t callbackUser_;
  std::mutex run_mutex_;  // orders RequestRun against EndRun and CancelRun
  std::atomic<ListingState> listingState_{ListingState::NotListed};
  bool runMarked_ = false;
  std::optional<PageFailure> pageFailure_;  // guarded by mutex_
  std::atomic<uint64_t> filedItems_{0};     // written under mutex_
  std::atomic<uint64_t> filedBytes_{0};     // written under mutex_
};
