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
// position.
//
// Layout: the items' texts are stored once, in large chunks (ItemTexts) that
// go all at once with the list; each filed item has a number (its arrival
// among the filed items) that maps to its texts. The order is a tree of
// three levels: leaves of item numbers with compact sort keys (the first 15
// bytes of the sort text, so that most comparisons touch no text), nodes of
// leaves with their sizes and last keys, and the nodes with a Fenwick tree
// over their sizes. A table keyed by locator holds, for each locator, the
// item nearest the head.
//
// Not thread-safe: the owning entry's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "addon/model/content_item.h"
#include "addon/model/item_texts.h"

class ContentList {
 public:
  ContentList() = default;
  // Take the other list's items; the other list is left valid, to be
  // assigned or destroyed.
  ContentList(ContentList&& other) = default;
  ContentList& operator=(ContentList&& other) = default;

  // Files a copy of the item unless it is a duplicate. True when filed. May
  // throw std::bad_alloc; the list is unchanged then.
  bool InsertContentItem(const ContentItem& item);

  size_t size() const { return size_; }
  // The item at a position counted from 0 at the head, into *item (its
  // server left null); false when out of range.
  bool At(size_t index, ContentItem* item) const;

 private:
  // The first bytes of an item's sort text as a big-endian pair of words,
  // so that keys compare as the texts do as far as they go: the top byte of
  // hi is 0x80 for an item without a start text, then its folded title; 0
  // for one with a start text, then the start text.
  struct Key {
    uint64_t hi, lo;
  };
  // The item number in the low 31 bits; kWhole set when the key holds the
  // whole sort text, so that equal keys that both have it mean equal texts.
  static constexpr uint32_t kWhole = uint32_t{1} << 31;
  // A new item as the tree compares it.
  struct Probe {
    Key key;
    uint32_t tag;  // kWhole or 0
    std::string_view title, start;
  };
  static constexpr size_t kLeafMax = 64;
  static constexpr size_t kNodeMax = 64;
  struct Leaf {
    uint32_t size = 0;
    Key keys[kLeafMax];
    uint32_t items[kLeafMax];
  };
  struct Node {
    uint32_t size = 0;   // leaves
    uint32_t count = 0;  // items in all its leaves
    std::unique_ptr<Leaf> leaves[kNodeMax];
    uint32_t counts[kNodeMax];
    Key last_keys[kNodeMax];  // the last entry of each leaf
    uint32_t last_items[kNodeMax];
  };
  struct Position {
    size_t node, leaf, offset;
  };

  static Probe MakeProbe(std::string_view title, std::string_view start);
  // -1, 0 or 1: the order of the probe's item against the filed item's
  // (item number and kWhole), arrival not counted.
  int Compare(const Probe& probe, const Key& key, uint32_t item) const;
  // The same against a filed item known by its number alone.
  int CompareWithItem(const Probe& probe, uint32_t number) const;
  // The first of n sorted entries greater than the probe (n when none is).
  size_t UpperBound(const Key* keys, const uint32_t* items, size_t n, const Probe& probe) const;
  // Where the walk from the head stops for the probe: before the first item
  // greater than it, or at the end; the item there, if any, in *stop.
  Position FindInsertionPoint(const Probe& probe, uint32_t* stop) const;
  void InsertAt(Position at, const Key& key, uint32_t item);
  void SplitLeaf(Node& node, size_t leaf);
  void SplitNode(size_t node);
  void RebuildFenwick();
  void FenwickAdd(size_t node);

  // The locator table: open addressing over slots of an item number plus one
  // (0: empty) and 32 bits of the locator's hash, which also place the slot,
  // so the table grows without reading a locator again.
  struct LocatorSlot {
    uint32_t item_plus_one;
    uint32_t hash;
  };
  LocatorSlot& FindLocatorSlot(std::string_view locator, uint32_t hash);
  void GrowLocatorTable();

  ItemTexts texts_;
  std::deque<const char*> records_;  // by item number
  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<Key> node_last_keys_;  // the last entry of each node
  std::vector<uint32_t> node_last_items_;
  std::vector<uint32_t> fenwick_;  // prefix sums of node counts
  size_t size_ = 0;
  std::vector<LocatorSlot> locators_;
  size_t locator_count_ = 0;
};
