// ContentBatch: new items waiting to be filed in a server's lists, in the
// order they arrived, each with its genre, so that a listing run files many
// items under one taking of the entry's lock (MediaServerEntry::FileBatch).
//
// The batch holds the items as views: their texts must stay valid until the
// batch is filed or cleared (a listing run files a page's items while the
// page lives), except the texts the batch keeps itself (Keep), such as a
// text composed in a buffer that the next item reuses. Clearing keeps the
// batch's storage for the next items.
//
// Not thread-safe: one listing run uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "addon/model/content_item.h"
#include "addon/model/genre.h"

class ContentBatch {
 public:
  // Adds the item. May throw std::bad_alloc; the batch is unchanged then.
  void Add(Genre genre, const ContentItem& item);
  // A copy of the text that the batch holds until it is cleared. May throw
  // std::bad_alloc.
  std::string_view Keep(std::string_view text);

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // The bytes of the texts of the items waiting.
  uint64_t textBytes() const { return text_bytes_; }
  void Clear();

  // Calls fn(Genre, const ContentItem&) for each item in arrival order.
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (const Staged& staged : items_) fn(staged.genre, staged.item);
  }

 private:
  struct Staged {
    Genre genre;
    ContentItem item;
  };
  static constexpr size_t kChunkSize = size_t{16} << 10;

  std::vector<Staged> items_;
  uint64_t text_bytes_ = 0;
  // Kept texts: chunks of kChunkSize reused after a clear, and larger texts
  // in chunks of their own, freed at a clear.
  std::vector<std::unique_ptr<char[]>> chunks_;
  size_t chunk_ = 0;  // the chunk being filled
  size_t used_ = 0;   // of that chunk
  std::vector<std::unique_ptr<char[]>> large_;
};
