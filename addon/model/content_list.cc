/*
 * Files items into sorted blocks of keys and finds them again by position. An insertion builds a
 * key, searches the blocks' last keys and then one block, and asks the locator table whether the
 * item is a duplicate; only then does it change the blocks, the Fenwick tree and the owned items.
 * Those structures must stay in step: At trusts the tree to match the block sizes, and the keys
 * point into the owned items.
 */
#include "addon/model/content_list.h"

#include <algorithm>
#include <functional>
#include <string>

#include "platform/text/ascii.h"

namespace {

constexpr size_t kMaxBlock = 256;  // a block is split in two when it grows past this

unsigned char FoldAscii(unsigned char c) { return static_cast<unsigned char>(kv::text::FoldAscii(static_cast<char>(c))); }

// Bytes [from, from + count) of a text as a big-endian number (missing bytes
// 0), so that numbers compare as the byte strings do.
uint64_t Prefix(std::string_view text, size_t from, size_t count, bool fold) {
  // For example, "ab" with count 4 gives 0x61620000. A count above 8 would shift the first bytes
  // out; a count of 7 leaves the top byte zero, which MakeKey uses for its flag.
  uint64_t prefix = 0;
  for (size_t i = from; i < from + count; ++i) {
    const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    prefix = prefix << 8 | (fold ? FoldAscii(c) : c);
  }
  return prefix;
}

int CompareFolded(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

}  // namespace

ContentList& ContentList::operator=(ContentList&& other) noexcept {
  items_ = std::move(other.items_);
  blocks_ = std::move(other.blocks_);
  block_last_ = std::move(other.block_last_);
  fenwick_ = std::move(other.fenwick_);
  locators_ = std::move(other.locators_);
  locator_count_ = std::exchange(other.locator_count_, 0);
  size_ = std::exchange(other.size_, 0);
  // A moved-from vector need not be empty, so each is cleared to agree with the zeroed counts. The
  // keys stay valid in the new list because the items themselves do not move.
  other.items_.clear();
  other.blocks_.clear();
  other.block_last_.clear();
  other.fenwick_.clear();
  other.locators_.clear();
  return *this;
}

ContentList::Key ContentList::MakeKey(const ContentItem* item) {
  constexpr uint64_t kNoStart = uint64_t{1} << 63;
  const std::string_view start = item->scheduledStart;
  const std::string_view title = item->title;
  // With a start text the first word stays below 2^56, and without one its top bit is set, so a
  // single word comparison puts all started items first. "2007-08-31T21:00:00" has 19 bytes and
  // fits in the 23 kept; a 27-byte start does not and clears whole_start.
  if (start.empty()) {
    return {{kNoStart | Prefix(title, 0, 7, true), Prefix(title, 7, 8, true), Prefix(title, 15, 8, true),
             Prefix(title, 23, 8, true)},
            item, true};
  }
  return {{Prefix(start, 0, 7, false), Prefix(start, 7, 8, false), Prefix(start, 15, 8, false),
           Prefix(title, 0, 8, true)},
          item, start.size() <= 23};
}

int ContentList::Compare(const Key& a, const Key& b) {
  for (int i = 0; i < 3; ++i) {
    if (a.words[i] != b.words[i]) return a.words[i] < b.words[i] ? -1 : 1;
  }
  // Equal so far: both have a start text or neither has. Start texts longer
  // than the words are compared in full before the titles are looked at.
  if (!a.whole_start || !b.whole_start) {
    // Starts ending in ".5+09:00" and ".5+08:00" after the same date and time agree in the 23
    // bytes held by the words and differ in the 24th. Were the title word read first, titles would
    // decide their order.
    if (int c = Sign(a.item->scheduledStart.compare(b.item->scheduledStart)); c != 0) return c;
  }
  if (a.words[3] != b.words[3]) return a.words[3] < b.words[3] ? -1 : 1;
  return CompareFolded(a.item->title, b.item->title);
}

// Searches for the first key strictly greater than the new one, so equal keys stay in arrival
// order. Needs at least one block; a key that no block's last key exceeds goes to the end of the
// last block.
void ContentList::FindInsertionPoint(const Key& key, size_t& block, size_t& offset) const {
  auto greater = [](const Key& k, const Key& e) { return Compare(e, k) > 0; };
  block = static_cast<size_t>(std::upper_bound(block_last_.begin(), block_last_.end(), key, greater) -
                              block_last_.begin());
  if (block == blocks_.size()) {
    block = blocks_.size() - 1;
    offset = blocks_[block].size();
    return;
  }
  const Block& b = blocks_[block];
  offset = static_cast<size_t>(std::upper_bound(b.begin(), b.end(), key, greater) - b.begin());
}

const ContentList::Key* ContentList::KeyAt(size_t block, size_t offset) const {
  if (offset < blocks_[block].size()) return &blocks_[block][offset];
  return block + 1 < blocks_.size() ? &blocks_[block + 1].front() : nullptr;
}

bool ContentList::InsertContentItem(std::unique_ptr<ContentItem> item) {
  const Key key = MakeKey(item.get());
  if (blocks_.empty()) {
    blocks_.emplace_back();
    // Stands in as the last key of the still empty block, so that the search yields block 0,
    // offset 0. An empty list has no locators, so this first item cannot be dropped and leave the
    // key dangling.
    block_last_.push_back(key);
    fenwick_.assign(1, 0);
  }
  size_t block, offset;
  FindInsertionPoint(key, block, offset);

  // The walk from the head stops at the first item whose key is greater than
  // the new one's; it visits every item up to and including that one.
  if (2 * (locator_count_ + 1) > locators_.size()) GrowLocatorTable();
  const uint64_t hash = std::hash<std::string_view>()(item->resourceUrl);
  // The table must have grown before this point, since growing would invalidate the reference.
  LocatorSlot& slot = FindLocatorSlot(item->resourceUrl, hash);
  if (slot.first != nullptr) {
    // An equal key counts as visited because the new item would go after it. Otherwise the known
    // item lies at or beyond the insertion point, and only the one exactly there is visited.
    // Checking the item nearest the head is enough: others with its locator lie further on.
    if (Compare(MakeKey(slot.first), key) <= 0) return false;
    const Key* stop = KeyAt(block, offset);
    if (stop != nullptr && stop->item == slot.first) return false;
  } else {
    slot.hash = hash;
    ++locator_count_;
  }
  slot.first = item.get();  // the new item is the first of its locator now

  Block& b = blocks_[block];
  b.insert(b.begin() + static_cast<long>(offset), key);
  block_last_[block] = b.back();
  ++size_;
  FenwickAdd(block, 1);
  if (b.size() > kMaxBlock) SplitBlock(block);
  items_.push_back(std::move(item));
  return true;
}

// Returns the locator's slot or the empty one where it belongs. The mask needs a power-of-two
// size, which starting at 64 and doubling gives, and the probe ends because at least half the
// slots are kept empty.
ContentList::LocatorSlot& ContentList::FindLocatorSlot(std::string_view locator, uint64_t hash) {
  const size_t mask = locators_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    LocatorSlot& slot = locators_[i];
    if (slot.first == nullptr || (slot.hash == hash && slot.first->resourceUrl == locator)) return slot;
  }
}

void ContentList::GrowLocatorTable() {
  std::vector<LocatorSlot> old = std::move(locators_);
  locators_.assign(std::max<size_t>(64, old.size() * 2), LocatorSlot{});
  for (const LocatorSlot& slot : old) {
    if (slot.first != nullptr) FindLocatorSlot(slot.first->resourceUrl, slot.hash) = slot;
  }
}

const ContentItem* ContentList::At(size_t index) const {
  if (index >= size_) return nullptr;
  // Fenwick descent: the block holding the index-th item.
  size_t position = 0;
  size_t remaining = index;
  size_t step = 1;
  while (step * 2 <= fenwick_.size()) step *= 2;
  // Skips whole blocks while their total is not above what remains. With block sizes 3, 2, 4 the
  // tree is 3, 5, 4: index 6 skips two blocks (5 items), leaving 1, and then stays, as 4 is more
  // than 1. The answer is block 2, offset 1.
  for (; step > 0; step /= 2) {
    if (position + step <= fenwick_.size() && fenwick_[position + step - 1] <= remaining) {
      position += step;
      remaining -= fenwick_[position - 1];
    }
  }
  return blocks_[position][remaining].item;
}

// A block of 257 keys becomes 128 and 129. Inserting into blocks_ invalidates full, so its last
// key is saved first. Later blocks shift by one index, so the tree is rebuilt instead of adjusted.
void ContentList::SplitBlock(size_t block) {
  Block& full = blocks_[block];
  Block upper(full.begin() + static_cast<long>(full.size() / 2), full.end());
  full.resize(full.size() / 2);
  block_last_[block] = full.back();
  block_last_.insert(block_last_.begin() + static_cast<long>(block) + 1, upper.back());
  blocks_.insert(blocks_.begin() + static_cast<long>(block) + 1, std::move(upper));
  RebuildFenwick();
}

void ContentList::RebuildFenwick() {
  fenwick_.assign(blocks_.size(), 0);
  for (size_t i = 0; i < blocks_.size(); ++i) {
    fenwick_[i] += static_cast<uint32_t>(blocks_[i].size());
    // Every entry that feeds i has a smaller index, so the sum at i is complete when it is passed
    // on.
    const size_t parent = i | (i + 1);
    if (parent < fenwick_.size()) fenwick_[parent] += fenwick_[i];
  }
}

void ContentList::FenwickAdd(size_t block, int delta) {
  // Visits the entries whose range covers the block: with four blocks, a change in block 0 updates
  // entries 0, 1 and 3.
  for (size_t i = block; i < fenwick_.size(); i |= i + 1) fenwick_[i] += static_cast<uint32_t>(delta);
}
