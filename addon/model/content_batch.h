// ContentBatch: new items waiting to be filed in a server's lists, in the
// order they arrived, each with its genre, so that a listing run files many
// items under one taking of the entry's lock (MediaServerEntry::FileBatch).
// The batch holds copies of the items' texts in one buffer that it reuses.
//
// Not thread-safe: one listing run uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "addon/model/content_item.h"
#include "addon/model/genre.h"

class ContentBatch {
 public:
  // Copies the item. May throw std::bad_alloc; the batch is unchanged then.
  void Add(Genre genre, const ContentItem& item);

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // The bytes of the texts of the items waiting.
  uint64_t textBytes() const { return text_bytes_; }
  void Clear();

  // Calls fn(Genre, const ContentItem&) for each item in arrival order; the
  // item's texts are valid for the call.
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (const Staged& staged : items_) fn(staged.genre, ItemAt(staged.offset));
  }

 private:
  struct Staged {
    Genre genre;
    size_t offset;  // of the item's record in records_
  };
  ContentItem ItemAt(size_t offset) const;

  std::vector<char> records_;
  std::vector<Staged> items_;
  uint64_t text_bytes_ = 0;
};
