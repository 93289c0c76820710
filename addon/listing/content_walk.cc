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

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;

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
// order, until visit answers false. False when the page cannot be read.
template <typename Visit>
bool WalkPage(const ContentReply& reply, Visit&& visit) {
  DidlDocument page;
  if (page.Load(reply.result) != S_OK) return false;
  for (size_t i = 0; i < page.childCount(); ++i) {
    if (page.isElement(i) && !visit(page.object(i))) break;
  }
  return true;
}

class BrowseWalk {
 public:
  explicit BrowseWalk(MediaServerEntry& entry) : entry_(entry) {}

  // A failure inside (memory) fails this container alone.
  int Browse(const std::string& container_id, int depth) {
    try {
      return BrowsePages(container_id, depth);
    } catch (const std::exception&) {
      return kFailed;
    }
  }

 private:
  int BrowsePages(const std::string& container_id, int depth) {
    visited_.insert(container_id);
    PageCursor cursor;
    for (;;) {
      const ContentReply reply = RequestBrowsePage(entry_.device(), container_id, cursor.startingIndex());
      if (FAILED(reply.hr)) return kFailed;
      if (reply.numberReturned == 0 || !cursor.Accept(reply)) return kDone;
      const bool read = WalkPage(reply, [&](const DidlObject& object) {
        if (!object.IsContainer()) {
          AddContentItem(entry_, object);
          return true;
        }
        const std::string child_id = object.IdUtf8();
        if (child_id.empty() || depth >= kMaxBrowseDepth || visited_.contains(child_id)) return true;
        // A failed sub-container drops the rest of this page.
        return Browse(child_id, depth + 1) != kFailed;
      });
      if (!read) return kFailed;
      if (cursor.last()) return kDone;
    }
  }

  MediaServerEntry& entry_;
  std::unordered_set<std::string> visited_;
};

}  // namespace

int SearchAllMedia(MediaServerEntry& entry) {
  entry.ClearContentLists();
  try {
    PageCursor cursor;
    for (;;) {
      const ContentReply reply = RequestSearchPage(entry.device(), cursor.startingIndex());
      if (FAILED(reply.hr)) return kFailed;
      if (reply.numberReturned == 0 || !cursor.Accept(reply)) return kDone;
      const bool read = WalkPage(reply, [&](const DidlObject& object) {
        if (!object.IsContainer()) AddContentItem(entry, object);
        return true;
      });
      if (!read) return kFailed;
      if (cursor.last()) return kDone;
      if (reply.totalMatches != 0 && cursor.startingIndex() >= reply.totalMatches) return kDone;
    }
  } catch (const std::exception&) {
    return kFailed;
  }
}

int BrowseContainer(MediaServerEntry& entry, std::string container_id) {
  return BrowseWalk(entry).Browse(container_id, 0);
}
