/*
 * Finds earlier copies of the bytes at a stream position. Append supplies the bytes, and IndexUpTo
 * enters positions into the hash tables lazily, once a search or Skip reaches them. FindAll tries
 * the newest three-byte candidate first, then walks the four-byte chain from newer to older
 * positions. The tables hold absolute positions, which base_ turns into buffer offsets, so
 * dropping old bytes leaves them valid.
 */
#include "cabinet/encode/lzx_match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The length of the common run of a and b, up to limit bytes.
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    // Relies on little-endian loads: the lowest differing bit then lies in the first differing
    // byte, so a lowest set bit of 19 means two more equal bytes.
    if (x != y) return n + uint32_t(std::countr_zero(x ^ y) / 8);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

MatchFinder::MatchFinder(uint32_t max_distance, int max_chain)
    : max_distance_(max_distance), max_chain_(max_chain),
      head_(size_t(1) << kHashBits, 0),
      head3_(size_t(1) << kHash3Bits, 0) {
  // The ring must be larger than max_distance, so that positions within reach of each other never
  // share a slot: 32765 gives 32768 slots, 32768 gives 65536.
  uint32_t ring = 1;
  while (ring <= max_distance) ring <<= 1;
  prev_.assign(ring, 0);
  prev_mask_ = ring - 1;
}

void MatchFinder::Append(std::span<const uint8_t> data) {
  // Keep max_distance bytes behind the oldest position still to be visited.
  const uint32_t keep_from = indexed_ > max_distance_ ? indexed_ - max_distance_ : 0;
  // Waiting until the buffer exceeds twice the history keeps the erase from moving the remaining
  // bytes on each call.
  if (keep_from > base_ && buffer_.size() > size_t(max_distance_) * 2) {
    const uint32_t drop = keep_from - base_;
    buffer_.erase(buffer_.begin(), buffer_.begin() + drop);
    base_ += drop;
  }
  buffer_.insert(buffer_.end(), data.begin(), data.end());
}

uint32_t MatchFinder::Hash3(uint32_t pos) const {
  const uint8_t* p = Pointer(pos);
  uint32_t v = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  return (v * 2654435761u) >> (32 - kHash3Bits);
}

uint32_t MatchFinder::Hash4(uint32_t pos) const {
  uint32_t v;
  std::memcpy(&v, Pointer(pos), 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

void MatchFinder::IndexUpTo(uint32_t pos) {
  // Hash4 reads four bytes, so the last three positions must wait for more data: with end() at 10,
  // position 6 is the last one indexed. A later call catches up from indexed_.
  const uint32_t limit = std::min(pos, end() >= 3 ? end() - 3 : 0);
  for (; indexed_ < limit; ++indexed_) {
    const uint32_t h = Hash4(indexed_);
    prev_[indexed_ & prev_mask_] = head_[h];
    head_[h] = indexed_ + 1;
    head3_[Hash3(indexed_)] = indexed_ + 1;
  }
}

void MatchFinder::Skip(uint32_t pos) { IndexUpTo(pos + 1); }

uint32_t MatchFinder::MatchLength(uint32_t pos, uint32_t distance, uint32_t max_length) const {
  // Distance 0 yields no match, which lets the tokenizer pass repeated offsets it does not know.
  // Keeping max_length within the appended data is the caller's duty.
  if (distance == 0 || distance > pos || pos - distance < base_ || distance > max_distance_) {
    return 0;
  }
  const uint8_t* a = Pointer(pos);
  return CommonLength(a, a - distance, max_length);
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
  auto record = [&](uint32_t n, uint32_t cand) {
    best = n;
    if (n >= min_length) {
      // With one slot, keep only the longest.
      if (found == capacity) found = capacity - 1;
      matches[found++] = Match{n, pos - cand};
    }
  };
  auto reachable = [&](uint32_t cand) {
    return cand < pos && pos - cand <= max_distance_ && cand >= base_;
  };
  if (max_length >= min_length && max_length >= 3) {
    const uint8_t* cur = Pointer(pos);
    // The nearest position sharing three bytes, for the short matches that
    // pay only when near; the chains link positions sharing four.
    if (const uint32_t near = head3_[Hash3(pos)]; near != 0 && reachable(near - 1)) {
      const uint32_t n = CommonLength(Pointer(near - 1), cur, max_length);
      if (n >= 3) record(n, near - 1);
    }
    uint32_t candidate = max_length >= 4 && best < max_length
                             ? head_[Hash4(pos)]
                             : 0;
    int chain = max_chain_;
    while (candidate != 0 && chain-- > 0) {
      const uint32_t cand = candidate - 1;
      if (!reachable(cand)) break;
      const uint8_t* c = Pointer(cand);
      // A longer match must agree at index best, so this one byte can rule a candidate out. best
      // is below max_length here, which keeps the read in range.
      if (c[best] == cur[best]) {
        const uint32_t n = CommonLength(c, cur, max_length);
        if (n > best) {
          record(n, cand);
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
