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
#include "addon/listing/reference_filter.h"

namespace {

// The paging state shared by both walks.
class PageCursor {
 public:
  uint32_t startingIndex() const { return starting_index_; }

  // Takes a successful reply with NumberReturned > 0. False when the page
  // repeats the previous one exactly, which ends the walk.
  bool Accept(const ContentReply& reply) {
    if (previous_ && *previous_ == reply.result) return false;
    if (!previous_) previous_.emplace();
    previous_->assign(reply.result);
    const uint64_t next = uint64_t{starting_index_} + reply.numberReturned;
    last_ = next > std::numeric_limits<uint32_t>::max();
    starting_index_ = static_cast<uint32_t>(last_ ? std::numeric_limits<uint32_t>::max() : next);
    return true;
  }
  // True when no further page can be asked for (the index would overflow).
  bool last() const { return last_; }

 private:
  uint32_t starting_index_ = 0;
  std::optional<std::u16string> previous_;
  bool last_ = false;
};

// Loads one page and hands each element child to visit(object), in document
// order, until visit answers false. False when the page cannot be read; the
// entry then records why, under the request's name.
template <typename Visit>
bool WalkPage(MediaServerEntry& entry, const ContentReply& reply, std::string_view request, uint32_t starting_index,
              Visit&& visit) {
  DidlDocument page;
  const pugi::xml_parse_result loaded = page.Load(reply.result);
  if (!loaded) {
    entry.RecordPageFailure({std::string(request), starting_index, loaded.offset, loaded.description()});
    return false;
  }
  for (size_t i = 0; i < page.childCount(); ++i) {
    if (page.isElement(i) && !visit(page.object(i))) break;
  }
  return true;
}

class BrowseWalk {
 public:
  BrowseWalk(MediaServerEntry& entry, ControlPoint* component, ListingBudget& budget)
      : entry_(entry), component_(component), budget_(budget) {}

  // A failure inside (memory) fails this container alone.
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
    const std::string request = "Browse " + container_id;
    PageCursor cursor;
    for (;;) {
      if (!budget_.TakeRequest()) return WalkResult::kStopped;
      const uint32_t starting_index = cursor.startingIndex();
      const ContentReply reply = RequestBrowsePage(component_, entry_.device(), container_id, starting_index);
      if (FAILED(reply.hr)) return WalkResult::kFailed;
      if (reply.numberReturned == 0 || !cursor.Accept(reply)) return WalkResult::kDone;
      const bool read = WalkPage(entry_, reply, request, starting_index, [&](const DidlObject& object) {
        if (!object.IsContainer()) {
          if (!references_.FirstSight(object)) return true;
          if (!budget_.MayFile()) return false;
          AddContentItem(entry_, object);
          return true;
        }
        const std::string child_id = object.IdUtf8();
        if (child_id.empty() || depth >= kMaxBrowseDepth || visited_.contains(child_id)) return true;
        // A failed sub-container drops the rest of this page; a spent budget
        // ends the walk.
        return Browse(child_id, depth + 1) == WalkResult::kDone;
      });
      if (budget_.spent()) return WalkResult::kStopped;
      if (!read) return WalkResult::kFailed;
      if (cursor.last()) return WalkResult::kDone;
    }
  }

  MediaServerEntry& entry_;
  ControlPoint* const component_;
  ListingBudget& budget_;
  std::unordered_set<std::string> visited_;
  ReferenceFilter references_;
};

}  // namespace

WalkResult SearchAllMedia(MediaServerEntry& entry, ControlPoint* component, ListingBudget& budget) {
  entry.ClearContentLists();
  try {
    PageCursor cursor;
    ReferenceFilter references;
    for (;;) {
      if (!budget.TakeRequest()) return WalkResult::kStopped;
      const uint32_t starting_index = cursor.startingIndex();
      const ContentReply reply = RequestSearchPage(component, entry.device(), starting_index);
      if (FAILED(reply.hr)) return WalkResult::kFailed;
      if (reply.numberReturned == 0 || !cursor.Accept(reply)) return WalkResult::kDone;
      const bool read = WalkPage(entry, reply, "Search", starting_index, [&](const DidlObject& object) {
        if (object.IsContainer() || !references.FirstSight(object)) return true;
        if (!budget.MayFile()) return false;
        AddContentItem(entry, object);
        return true;
      });
      if (budget.spent()) return WalkResult::kStopped;
      if (!read) return WalkResult::kFailed;
      if (cursor.last()) return WalkResult::kDone;
      if (reply.totalMatches != 0 && cursor.startingIndex() >= reply.totalMatches) return WalkResult::kDone;
    }
  } catch (const std::exception&) {
    return WalkResult::kFailed;
  }
}

WalkResult BrowseContainer(MediaServerEntry& entry, ControlPoint* component, ListingBudget& budget,
                           const std::string& container_id) {
  return BrowseWalk(entry, component, budget).Browse(container_id, 0);
}
