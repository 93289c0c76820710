#include "cabinet/encode/lzx_match_finder.h"

#include <algorithm>

MatchFinder::MatchFinder(uint32_t max_distance, int max_chain)
    : max_distance_(max_distance), max_chain_(max_chain), head_(size_t(1) << kHashBits, 0) {
  uint32_t ring = 1;
  while (ring <= max_distance) ring <<= 1;
  prev_.assign(ring, 0);
  prev_mask_ = ring - 1;
}

void MatchFinder::Append(std::span<const uint8_t> data) {
  // Keep max_distance bytes behind the oldest position still to be visited.
  const uint32_t keep_from = indexed_ > max_distance_ ? indexed_ - max_distance_ : 0;
  if (keep_from > base_ && buffer_.size() > size_t(max_distance_) * 2) {
    const uint32_t drop = keep_from - base_;
    buffer_.erase(buffer_.begin(), buffer_.begin() + drop);
    base_ += drop;
  }
  buffer_.insert(buffer_.end(), data.begin(), data.end());
}

uint32_t MatchFinder::Hash(uint32_t pos) const {
  const uint8_t* p = Pointer(pos);
  uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  return (v * 2654435761u) >> (32 - kHashBits);
}

void MatchFinder::IndexUpTo(uint32_t pos) {
  const uint32_t limit = std::min(pos, end() >= 2 ? end() - 2 : 0);
  for (; indexed_ < limit; ++indexed_) {
    uint32_t h = Hash(indexed_);
    prev_[indexed_ & prev_mask_] = head_[h];
    head_[h] = indexed_ + 1;
  }
}

void MatchFinder::Skip(uint32_t pos) { IndexUpTo(pos + 1); }

uint32_t MatchFinder::MatchLength(uint32_t pos, uint32_t distance, uint32_t max_length) const {
  if (distance == 0 || distance > pos || pos - distance < base_ || distance > max_distance_) {
    return 0;
  }
  const uint8_t* a = Pointer(pos);
  const uint8_t* b = a - distance;
  uint32_t n = 0;
  while (n < max_length && a[n] == b[n]) ++n;
  return n;
}

Match MatchFinder::Find(uint32_t pos, uint32_t min_length, uint32_t max_length) {
  Match matches[1];
  return FindAll(pos, min_length, max_length, matches, 1) > 0 ? matches[0] : Match{};
}

int MatchFinder::FindAll(uint32_t pos, uint32_t min_length, uint32_t max_length, Match* matches,
                         int capacity) {
  IndexUpTo(pos);
  max_length = std::min(max_length, end() - pos);
  int found = 0;
  uint32_t best = 0;
  if (max_length >= min_length && max_length >= 3) {
    const uint8_t* cur = Pointer(pos);
    uint32_t candidate = head_[Hash(pos)];
    int chain = max_chain_;
    while (candidate != 0 && chain-- > 0) {
      const uint32_t cand = candidate - 1;
      if (cand >= pos || pos - cand > max_distance_ || cand < base_) break;
      const uint8_t* c = Pointer(cand);
      if (best == 0 || c[best] == cur[best]) {
        uint32_t n = 0;
        while (n < max_length && c[n] == cur[n]) ++n;
        if (n > best) {
          best = n;
          if (n >= min_length) {
            // With one slot, keep only the longest.
            if (found == capacity) found = capacity - 1;
            matches[found++] = Match{n, pos - cand};
          }
          if (n == max_length) break;
        }
      }
      const uint32_t next = prev_[cand & prev_mask_];
      if (next == 0 || next - 1 >= cand) break;
      candidate = next;
    }
  }
  IndexUpTo(pos + 1);
  return found;
}
