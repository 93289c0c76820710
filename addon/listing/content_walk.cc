#include "addon/listing/content_walk.h"

#include <exception>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "addon/didl/didl_document.h"
#include "addon/listing/classify.h"
#include "addon/listing/content_request.h"
#include "addon/listing/listing_settings.h"
#include "addon/listing/page_fingerprint.h"
#include "addon/listing/reference_filter.h"
#include "addon/model/content_batch.h"

namespace {

// Items staged before the entry's lock is taken to file them; a page is
// filed when it has been walked, or sooner when it holds more.
constexpr size_t kBatchItems = 1024;

// The paging state shared by both walks.
class PageCursor {
 public:
  uint32_t startingIndex() const { return starting_index_; }

  // Takes a successful reply with NumberReturned > 0. False when the page
  // repeats the previous one exactly, which ends the walk.
  bool Accept(const ContentReply& reply) {
    const PageFingerprint page = PageFingerprint::Of(reply.result);
    if (previous_ && *previous_ == page) return false;
    previous_ = page;
    const uint64_t next = uint64_t{starting_index_} + reply.numberReturned;
    last_ = next > std::numeric_limits<uint32_t>::max();
    starting_index_ = static_cast<uint32_t>(last_ ? std::numeric_limits<uint32_t>::max() : next);
    return true;
  }
  // True when no further page can be asked for (the index would overflow).
  bool last() const { return last_; }

 private:
  uint32_t starting_index_ = 0;
  std::optional<PageFingerprint> previous_;
  bool last_ = false;
};

// What a walk files with: the object reader, the batch of items staged and
// the budget that grants each filing.
class Filer {
 public:
  Filer(MediaServerEntry& entry, ListingBudget& budget) : entry_(entry), budget_(budget) {}

  ObjectReader& reader() { return reader_; }
  // Stages the item read last, when the budget grants it; false when the
  // budget is spent.
  bool Add() {
    if (!budget_.MayFile(batch_)) return false;
    reader_.AddContentItem(batch_);
    if (batch_.size() >= kBatchItems) File();
    return true;
  }
  void File() {
    if (!batch_.empty()) entry_.FileBatch(batch_);
  }
  // Files what is staged, or drops it when that runs out of memory.
  void FileOrDrop() noexcept {
    try {
      File();
    } catch (const std::exception&) {
      batch_.Clear();
    }
  }

 private:
  MediaServerEntry& entry_;
  ListingBudget& budget_;
  ObjectReader reader_;
  ContentBatch batch_;
};

// Loads one page and hands each element child, read by the filer's reader,
// to visit(reader), in document order, until visit answers false; then files
// what the page staged (the staged items view the page). False when the page
// cannot be read; the entry then records why, under the request's name. An
// exception while the page is walked files what was staged (or drops it
// when that fails too) and goes on to the caller.
template <typename Visit>
bool WalkPage(MediaServerEntry& entry, Filer& filer, const ContentReply& reply, std::string_view request,
              uint32_t starting_index, Visit&& visit) {
  DidlDocument page;
  const pugi::xml_parse_result loaded = page.Load(reply.result);
  if (!loaded) {
    entry.RecordPageFailure({std::string(request), starting_index, loaded.offset, loaded.description()});
    return false;
  }
  ObjectReader& reader = filer.reader();
  try {
    for (size_t i = 0; i < page.childCount(); ++i) {
      if (!page.isElement(i)) continue;
      reader.Read(page.object(i));
      if (!visit(reader)) break;
    }
    filer.File();
  } catch (const std::exception&) {
    filer.FileOrDrop();
    throw;
  }
  return true;
}

// The page loop of both walks: asks for pages from index 0 on through
// request(starting_index) and reads each with visit (WalkPage). Ends on a
// failed request or page, an empty or repeated page, a spent budget, the
// last index, and, when end_at_total, once TotalMatches items were asked for.
template <typename Request, typename Visit>
WalkResult WalkPages(MediaServerEntry& entry, Filer& filer, ListingBudget& budget, std::string_view name,
                     bool end_at_total, Request&& request, Visit&& visit) {
  PageCursor cursor;
  for (;;) {
    if (!budget.TakeRequest()) return WalkResult::kStopped;
    const uint32_t starting_index = cursor.startingIndex();
    const ContentReply reply = request(starting_index);
    if (FAILED(reply.hr)) return WalkResult::kFailed;
    if (reply.numberReturned == 0 || !cursor.Accept(reply)) return WalkResult::kDone;
    const bool read = WalkPage(entry, filer, reply, name, starting_index, visit);
    if (budget.spent()) return WalkResult::kStopped;
    if (!read) return WalkResult::kFailed;
    if (cursor.last()) return WalkResult::kDone;
    if (end_at_total && reply.totalMatches != 0 && cursor.startingIndex() >= reply.totalMatches) {
      return WalkResult::kDone;
    }
  }
}

class BrowseWalk {
 public:
  BrowseWalk(MediaServerEntry& entry, ControlPoint* component, ListingBudget& budget)
      : entry_(entry), component_(component), budget_(budget), filer_(entry, budget) {}

  // A failure inside (memory) fails this container alone; what it staged
  // before is filed (WalkPage).
  WalkResult Browse(const std::string& container_id, int depth) {
    try {
      return BrowsePages(container_id, depth);
    } catch (const std::exception&) {
      return WalkResult::kFailed;
    }
  }

 private:
  WalkResult BrowsePages(const std::string& container_id, int depth) {
    visited_.insert(container_id);
    return WalkPages(
        entry_, filer_, budget_, "Browse " + container_id, false,
        [&](uint32_t starting_index) {
          return RequestBrowsePage(component_, entry_.device(), container_id, starting_index);
        },
        [&](ObjectReader& object) {
          if (!object.IsContainer()) return !references_.FirstSight(object.object()) || filer_.Add();
          const std::string child_id = object.Id();
          if (child_id.empty() || depth >= kMaxBrowseDepth || visited_.contains(child_id)) return true;
          // A failed sub-container drops the rest of this page; a spent
          // budget ends the walk.
          return Browse(child_id, depth + 1) == WalkResult::kDone;
        });
  }

  MediaServerEntry& entry_;
  ControlPoint* const component_;
  ListingBudget& budget_;
  Filer filer_;
  std::unordered_set<std::string> visited_;
  ReferenceFilter references_;
};

}  // namespace

WalkResult SearchAllMedia(MediaServerEntry& entry, ControlPoint* component, ListingBudget& budget) {
  entry.ClearContentLists();
  try {
    Filer filer(entry, budget);
    ReferenceFilter references;
    return WalkPages(
        entry, filer, budget, "Search", true,
        [&](uint32_t starting_index) { return RequestSearchPage(component, entry.device(), starting_index); },
        [&](ObjectReader& object) {
          return object.IsContainer() || !references.FirstSight(object.object()) || filer.Add();
        });
  } catch (const std::exception&) {
    return WalkResult::kFailed;
  }
}

WalkResult BrowseContainer(MediaServerEntry& entry, ControlPoint* component, ListingBudget& budget,
                           const std::string& container_id) {
  return BrowseWalk(entry, component, budget).Browse(container_id, 0);
}
