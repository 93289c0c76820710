/*
 * Keeps items sorted by start, then title, in a three-level tree: nodes hold leaves, and leaves
 * hold 128-bit keys beside item numbers. InsertContentItem builds a key, finds its place, asks the
 * locator table whether an earlier item with the same locator turns the new one away, and only
 * then stores the texts and inserts the number. Insertion only appends records, so an item's
 * number stays the same while its place shifts. A Fenwick tree over the nodes' counts lets At
 * reach an item by index without visiting every node.
 */
#include "addon/model/content_list.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/text/ascii.h"

namespace {

// An item word carries the record number in its low 31 bits and the kWhole tag in the top bit.
constexpr uint32_t kNumberMask = ~(uint32_t{1} << 31);
// Has the top bit set, so it never equals a number masked with kNumberMask.
constexpr uint32_t kNoItem = ~uint32_t{0};

unsigned char Fold(char c) { return static_cast<unsigned char>(kv::text::FoldAscii(c)); }

// Bytes [from, from + count) of a text as a big-endian number (missing bytes
// 0), so that numbers compare as the byte strings do.
uint64_t Prefix(std::string_view text, size_t from, size_t count, bool fold) {
  // For example, "ab" with from 0, count 3 and no folding gives 0x616200.
  uint64_t prefix = 0;
  for (size_t i = from; i < from + count; ++i) {
    const unsigned char c = i >= text.size() ? 0 : fold ? Fold(text[i]) : static_cast<unsigned char>(text[i]);
    prefix = prefix << 8 | c;
  }
  return prefix;
}

// Compares bytes as unsigned and puts a prefix before the longer text, as the zero-padded keys do;
// otherwise keys and texts would disagree about the order.
int CompareFolded(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = Fold(a[i]);
    const unsigned char y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The order of two items by their sort texts, arrival not counted.
int CompareSortTexts(std::string_view start_a, std::string_view title_a, std::string_view start_b,
                     std::string_view title_b) {
  if (start_a.empty() != start_b.empty()) return start_a.empty() ? 1 : -1;
  if (const int c = start_a.compare(start_b); c != 0) return c < 0 ? -1 : 1;
  return CompareFolded(title_a, title_b);
}

// Keys as 128-bit numbers, which compare without branches.
using Wide = unsigned __int128;

// The first position of keys[0, n) whose key is not less than p (kUpper
// false) or greater than p (kUpper true), without branches.
template <bool kUpper, typename Key>
size_t Bound(const Key* keys, size_t n, Wide p) {
  if (n == 0) return 0;
  auto before = [p](const Key& key) {
    const Wide k = Wide{key.hi} << 64 | key.lo;
    return kUpper ? k <= p : k < p;
  };
  const Key* base = keys;
  // The answer stays within [base, base + n] at each step, and the number of steps depends on n
  // alone: 5 goes to 3, 2, 1.
  while (n > 1) {
    const size_t half = n / 2;
    base = before(base[half]) ? base + half : base;
    n -= half;
  }
  return static_cast<size_t>(base - keys) + (before(*base) ? 1 : 0);
}

uint32_t LocatorHash(std::string_view locator) {
  const uint64_t h = std::hash<std::string_view>()(locator);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

ContentList::Probe ContentList::MakeProbe(std::string_view title, std::string_view start) {
  // The top byte of hi is 0 for an item with a start and 0x80 for one without, so items with a
  // start come first, as in CompareSortTexts. The other 15 bytes hold the beginning of the start
  // or of the folded title.
  constexpr uint64_t kNoStart = uint64_t{0x80} << 56;
  if (start.empty()) {
    // The key then holds the entire folded title, so equal keys mean equal titles. A zero byte
    // rules this out because it looks like padding: "a" and "a\0" have the same key.
    const bool whole = title.size() <= 15 && title.find('\0') == std::string_view::npos;
    return {{kNoStart | Prefix(title, 0, 7, true), Prefix(title, 7, 8, true)}, whole ? kWhole : 0, title, start};
  }
  // Never tagged whole, because the title still decides between equal starts.
  return {{Prefix(start, 0, 7, false), Prefix(start, 7, 8, false)}, 0, title, start};
}

int ContentList::Compare(const Probe& probe, const Key& key, uint32_t item) const {
  if (probe.key.hi != key.hi) return probe.key.hi < key.hi ? -1 : 1;
  if (probe.key.lo != key.lo) return probe.key.lo < key.lo ? -1 : 1;
  // Both sides need the tag: a 15-byte title and a 16-byte one that begins with it share a key,
  // but only the shorter is tagged, so their texts are read.
  if ((probe.tag & item & kWhole) != 0) return 0;
  return CompareWithItem(probe, item & kNumberMask);
}

int ContentList::CompareWithItem(const Probe& probe, uint32_t number) const {
  std::string_view title, start;
  item_texts::ReadSortTexts(records_[number], &title, &start);
  return CompareSortTexts(probe.start, probe.title, start, title);
}

size_t ContentList::UpperBound(const Key* keys, const uint32_t* items, size_t n, const Probe& probe) const {
  const Wide p = Wide{probe.key.hi} << 64 | probe.key.lo;
  size_t lo = Bound<false>(keys, n, p);
  if (lo == n || keys[lo].hi != probe.key.hi || keys[lo].lo != probe.key.lo) return lo;
  // Keys equal to the probe's: their texts decide.
  size_t hi = Bound<true>(keys, n, p);
  // An item with equal texts is passed over, so the new one goes behind it and equal items stay in
  // arrival order.
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (Compare(probe, keys[mid], items[mid]) < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

ContentList::Position ContentList::FindInsertionPoint(const Probe& probe, uint32_t* stop) const {
  *stop = kNoItem;
  if (size_ == 0) return {0, 0, 0};
  // The first node, then leaf, then entry greater than the probe.
  const size_t n = UpperBound(node_last_keys_.data(), node_last_items_.data(), nodes_.size(), probe);
  // No item is greater, so the place is past the last entry of the last leaf and stop stays
  // kNoItem.
  if (n == nodes_.size()) {
    const Node& node = *nodes_.back();
    return {nodes_.size() - 1, node.size - 1, node.leaves[node.size - 1]->size};
  }
  const Node& node = *nodes_[n];
  // The last item of this node is greater than the probe, so this search and the one in the leaf
  // both find an entry, and l and e stay in range.
  const size_t l = UpperBound(node.last_keys, node.last_items, node.size, probe);
  const Leaf& leaf = *node.leaves[l];
  // The leaf's keys are fetched all at once rather than one probe after the
  // other.
  for (size_t line = 0; line < leaf.size * sizeof(Key); line += 64) {
    __builtin_prefetch(reinterpret_cast<const char*>(leaf.keys) + line);
  }
  const size_t e = UpperBound(leaf.keys, leaf.items, leaf.size, probe);
  *stop = leaf.items[e] & kNumberMask;
  return {n, l, e};
}

bool ContentList::InsertContentItem(const ContentItem& item) {
  const Probe probe = MakeProbe(item.title, item.scheduledStart);
  // Grows before the slot is looked up, since growing moves the slots. The 70% limit keeps free
  // slots, which end the probing in FindLocatorSlot: with 64 slots, an insert that finds 44
  // locators grows the table, as 450 > 448. An empty table grows here too, before its size is used
  // as a mask.
  if (10 * (locator_count_ + 1) > 7 * locators_.size()) GrowLocatorTable();
  const uint32_t hash = LocatorHash(item.resourceUrl);
  __builtin_prefetch(&locators_[hash & (locators_.size() - 1)]);  // read while the tree is searched
  uint32_t stop;
  const Position at = FindInsertionPoint(probe, &stop);

  // The walk from the head stops at the first item greater than the new one;
  // it visits every item up to and including that one. The item nearest the
  // head with the same locator decides.
  LocatorSlot* slot = &FindLocatorSlot(item.resourceUrl, hash);
  if (slot->item_plus_one != 0) {
    const uint32_t first = slot->item_plus_one - 1;
    // With titles b, d and f listed and c new, the stop is d: sharing a locator with b or d turns
    // c away, sharing one with f does not.
    if (first == stop || CompareWithItem(probe, first) >= 0) return false;
  }

  const uint32_t number = static_cast<uint32_t>(records_.size());
  records_.push_back(texts_.Store(item));
  InsertAt(at, probe.key, number | probe.tag);
  if (slot->item_plus_one == 0) {
    slot->hash = hash;
    ++locator_count_;
  }
  slot->item_plus_one = number + 1;  // the new item is the first of its locator now
  return true;
}

void ContentList::InsertAt(Position at, const Key& key, uint32_t item) {
  // The first item gets a node with one empty leaf. Its counts start at 0 because the common path
  // below counts the item.
  if (nodes_.empty()) {
    auto node = std::make_unique<Node>();
    node->leaves[0] = std::make_unique<Leaf>();
    node->size = 1;
    node->counts[0] = 0;
    nodes_.push_back(std::move(node));
    node_last_keys_.push_back(key);
    node_last_items_.push_back(item);
    fenwick_.assign(1, 0);
  }
  Node* node = nodes_[at.node].get();
  if (node->leaves[at.leaf]->size == kLeafMax) {
    // SplitLeaf needs a free place in the node, so a full node is split first, and the position
    // follows its leaf if that went to the upper node.
    if (node->size == kNodeMax) {
      SplitNode(at.node);
      if (at.leaf >= nodes_[at.node]->size) {
        at.leaf -= nodes_[at.node]->size;
        ++at.node;
      }
      node = nodes_[at.node].get();
    }
    SplitLeaf(*node, at.leaf);
    const size_t left = node->leaves[at.leaf]->size;
    // With left = 4, offset 4 appends to the lower leaf, while offset 5 becomes offset 1 of the
    // upper one.
    if (at.offset > left) {
      at.offset -= left;
      ++at.leaf;
    }
  }
  Leaf& leaf = *node->leaves[at.leaf];
  const size_t after = leaf.size - at.offset;
  std::memmove(&leaf.keys[at.offset + 1], &leaf.keys[at.offset], after * sizeof(Key));
  std::memmove(&leaf.items[at.offset + 1], &leaf.items[at.offset], after * sizeof(uint32_t));
  leaf.keys[at.offset] = key;
  leaf.items[at.offset] = item;
  ++leaf.size;
  ++node->counts[at.leaf];
  ++node->count;
  FenwickAdd(at.node);
  ++size_;
  // The levels above search copies of the last key and item. A new last entry must be carried up,
  // or a later probe just below it would be sent past this leaf.
  if (at.offset + 1 == leaf.size) {
    node->last_keys[at.leaf] = key;
    node->last_items[at.leaf] = item;
    if (at.leaf + 1 == node->size) {
      node_last_keys_[at.node] = key;
      node_last_items_[at.node] = item;
    }
  }
}

void ContentList::SplitLeaf(Node& node, size_t leaf) {
  auto upper = std::make_unique<Leaf>();
  Leaf& lower = *node.leaves[leaf];
  const uint32_t half = lower.size / 2;
  upper->size = lower.size - half;
  std::memcpy(upper->keys, &lower.keys[half], upper->size * sizeof(Key));
  std::memcpy(upper->items, &lower.items[half], upper->size * sizeof(uint32_t));
  lower.size = half;
  // Runs from the end down, so that no leaf is overwritten before it has moved.
  for (size_t i = node.size; i > leaf + 1; --i) {
    node.leaves[i] = std::move(node.leaves[i - 1]);
    node.counts[i] = node.counts[i - 1];
    node.last_keys[i] = node.last_keys[i - 1];
    node.last_items[i] = node.last_items[i - 1];
  }
  node.counts[leaf + 1] = upper->size;
  // The upper half inherits the old last entry, so this copy must come before the lower leaf's is
  // replaced. The node's total count stays, as a split adds no item.
  node.last_keys[leaf + 1] = node.last_keys[leaf];
  node.last_items[leaf + 1] = node.last_items[leaf];
  node.leaves[leaf + 1] = std::move(upper);
  node.counts[leaf] = half;
  node.last_keys[leaf] = lower.keys[half - 1];
  node.last_items[leaf] = lower.items[half - 1];
  ++node.size;
}

void ContentList::SplitNode(size_t index) {
  auto upper = std::make_unique<Node>();
  // Everything is reserved before the first leaf moves, so a failed allocation leaves the tree as
  // it was.
  nodes_.reserve(nodes_.size() + 1);
  node_last_keys_.reserve(nodes_.size() + 1);
  node_last_items_.reserve(nodes_.size() + 1);
  fenwick_.reserve(nodes_.size() + 1);
  Node& lower = *nodes_[index];
  const uint32_t half = lower.size / 2;
  upper->size = lower.size - half;
  for (uint32_t i = 0; i < upper->size; ++i) {
    upper->leaves[i] = std::move(lower.leaves[half + i]);
    upper->counts[i] = lower.counts[half + i];
    upper->last_keys[i] = lower.last_keys[half + i];
    upper->last_items[i] = lower.last_items[half + i];
    upper->count += upper->counts[i];
  }
  lower.size = half;
  lower.count -= upper->count;
  nodes_.insert(nodes_.begin() + static_cast<long>(index) + 1, std::move(upper));
  node_last_keys_.insert(node_last_keys_.begin() + static_cast<long>(index) + 1, node_last_keys_[index]);
  node_last_items_.insert(node_last_items_.begin() + static_cast<long>(index) + 1, node_last_items_[index]);
  node_last_keys_[index] = lower.last_keys[half - 1];
  node_last_items_[index] = lower.last_items[half - 1];
  // The nodes behind the new one have changed index, so single updates cannot mend the sums.
  RebuildFenwick();
}

void ContentList::RebuildFenwick() {
  fenwick_.assign(nodes_.size(), 0);
  for (size_t i = 0; i < nodes_.size(); ++i) {
    fenwick_[i] += nodes_[i]->count;
    // Each entry passes its finished sum on to its parent: counts 3, 5, 2, 4 give entries 3, 8, 2,
    // 14.
    const size_t parent = i | (i + 1);
    if (parent < fenwick_.size()) fenwick_[parent] += fenwick_[i];
  }
}

void ContentList::FenwickAdd(size_t node) {
  // Visits the entries whose sums include this node; with four nodes, node 0 raises entries 0, 1
  // and 3.
  for (size_t i = node; i < fenwick_.size(); i |= i + 1) ++fenwick_[i];
}

bool ContentList::At(size_t index, ContentItem* item) const {
  if (index >= size_) return false;
  // Fenwick descent: the node holding the index-th item.
  size_t node = 0;
  size_t remaining = index;
  size_t step = 1;
  while (step * 2 <= fenwick_.size()) step *= 2;
  // Skips step nodes at a time while their sum does not exceed what remains. With counts 3, 5, 2,
  // 4 and index 9, it skips 8 items and ends at node 2 with 1 remaining.
  for (; step > 0; step /= 2) {
    if (node + step <= fenwick_.size() && fenwick_[node + step - 1] <= remaining) {
      node += step;
      remaining -= fenwick_[node - 1];
    }
  }
  const Node& n = *nodes_[node];
  size_t leaf = 0;
  while (remaining >= n.counts[leaf]) remaining -= n.counts[leaf++];
  *item = item_texts::ReadRecord(records_[n.leaves[leaf]->items[remaining] & kNumberMask]);
  return true;
}

ContentList::LocatorSlot& ContentList::FindLocatorSlot(std::string_view locator, uint32_t hash) {
  const size_t mask = locators_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    LocatorSlot& slot = locators_[i];
    if (slot.item_plus_one == 0) return slot;
    // The hash is compared first, so a record is read only on a match; the text then settles
    // collisions.
    if (slot.hash == hash && item_texts::ReadLocator(records_[slot.item_plus_one - 1]) == locator) return slot;
  }
}

void ContentList::GrowLocatorTable() {
  // Starting at 64 and doubling keeps the size a power of two, which the mask needs.
  std::vector<LocatorSlot> grown(std::max<size_t>(64, locators_.size() * 2), LocatorSlot{0, 0});
  const size_t mask = grown.size() - 1;
  for (const LocatorSlot& slot : locators_) {
    if (slot.item_plus_one == 0) continue;
    // The stored hash finds the new place without reading any text, and as the locators are
    // distinct, the first free slot will do.
    size_t i = slot.hash & mask;
    while (grown[i].item_plus_one != 0) i = (i + 1) & mask;
    grown[i] = slot;
  }
  locators_ = std::move(grown);
}
