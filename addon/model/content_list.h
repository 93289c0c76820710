// ContentList: one genre list of a server, kept in the order and with the
// duplicate rule of InsertContentItem:
//   - items with a scheduled start come first, ascending by start text
//     (byte-wise), then the items without one; within equal start texts
//     ascending by title with ASCII letters folded to lower case; equal keys
//     stay in arrival order;
//   - a new item is a duplicate, and is dropped, when an item with the same
//     locator is among the items a walk from the head visits before it stops:
//     those before the insertion point and the one at it.
// A walk from the head would make filing n items O(n^2); this list answers
// exactly as that walk would in O(log n) per insertion and per access by
// position (an order-statistic tree, plus the first item per locator).
//
// Not thread-safe: the owning entry's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "addon/model/content_item.h"

class ContentList {
 public:
  ContentList();
  ~ContentList();
  ContentList(ContentList&&) noexcept;
  ContentList& operator=(ContentList&&) noexcept;

  // Files the item or, when it is a duplicate, deletes it. True when filed.
  bool InsertContentItem(std::unique_ptr<ContentItem> item);

  size_t size() const;
  // The item at a position counted from 0 at the head; null when out of range.
  const ContentItem* At(size_t index) const;

 private:
  struct Node;
  struct Tree;

  std::unique_ptr<Tree> tree_;
  std::vector<std::unique_ptr<Node>> nodes_;
  // For each locator, the node with that locator nearest the head.
  std::unordered_map<std::string_view, const Node*> first_by_locator_;
  uint64_t next_sequence_ = 0;
};
