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
// exactly as that walk would, in O(log n) per insertion and per access by
// position: a sequence of sorted blocks of bounded size with a Fenwick tree
// over their sizes, plus the item nearest the head for each locator. Blocks
// hold compact sort keys, so most comparisons touch no item.
//
// Not thread-safe: the owning entry's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "addon/model/content_item.h"

class ContentList {
 public:
  ContentList() = default;
  ContentList(ContentList&& other) noexcept { *this = std::move(other); }
  // Takes the other list's items; the other list is left empty.
  ContentList& operator=(ContentList&& other) noexcept;

  // Files the item or, when it is a duplicate, deletes it. True when filed.
  bool InsertContentItem(std::unique_ptr<ContentItem> item);

  size_t size() const { return size_; }
  // The item at a position counted from 0 at the head; null when out of range.
  const ContentItem* At(size_t index) const;

 private:
  // The sort key of one item: its order as far as the first bytes of its
  // texts tell, big-endian over four words (the top bit set for items
  // without a start text; then the first 23 bytes of the start text, which
  // hold a whole date and time, and the first 8 of the folded title, or
  // without a start text the first 31 bytes of the folded title), and the
  // item for a full comparison when those are equal.
  struct Key {
    uint64_t words[4];
    const ContentItem* item;
    bool whole_start;  // the words hold the whole start text (or there is none)
  };
  using Block = std::vector<Key>;

  static Key MakeKey(const ContentItem* item);
  // -1, 0 or 1: the order of the two keys' items, arrival not counted.
  static int Compare(const Key& a, const Key& b);

  // The first block whose last key is greater than key (or the last block),
  // and the first position in it whose key is greater.
  void FindInsertionPoint(const Key& key, size_t& block, size_t& offset) const;
  // The key at the insertion point, if any (the entry the walk stops at).
  const Key* KeyAt(size_t block, size_t offset) const;
  void SplitBlock(size_t block);
  void RebuildFenwick();
  void FenwickAdd(size_t block, int delta);

  std::vector<std::unique_ptr<ContentItem>> items_;  // owned, in arrival order
  std::vector<Block> blocks_;
  std::vector<Key> block_last_;      // the last key of each block
  std::vector<uint32_t> fenwick_;    // prefix sums of block sizes
  size_t size_ = 0;
  // For each locator, the item with that locator nearest the head: an
  // open-addressing table (items are never removed one by one), with each
  // slot's hash inline so that a probe rarely touches an item.
  struct LocatorSlot {
    uint64_t hash;
    const ContentItem* first;  // null in an empty slot
  };
  LocatorSlot& FindLocatorSlot(std::string_view locator, uint64_t hash);
  void GrowLocatorTable();
  std::vector<LocatorSlot> locators_;
  size_t locator_count_ = 0;
};
