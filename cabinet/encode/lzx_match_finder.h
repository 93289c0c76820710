// Hash-chain match finding over a folder's stream for the cabx LZ encoders
// (LZX and Quantum): chains link the positions that share a hash of their
// next four bytes, and one table more keeps the latest position for each
// hash of three, for three-byte matches, which pay only when near.
//
// Data is appended as it arrives; positions are absolute stream offsets.
// The finder keeps the last max_distance bytes of history and slides its
// buffer as the stream grows. Not thread-safe; one per folder.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct Match {
  uint32_t length = 0;    // 0 when none was found
  uint32_t distance = 0;  // 1 means the byte just before
};

class MatchFinder {
 public:
  // Matches reach at most max_distance bytes back; max_chain bounds the
  // candidates looked at per position.
  MatchFinder(uint32_t max_distance, int max_chain);

  // Appends the stream's next bytes.
  void Append(std::span<const uint8_t> data);

  // The longest match at pos (not yet passed over) of min_length..max_length
  // bytes within the appended data; pos is added to the index. Positions must
  // be visited in increasing order, each at most once (by Find or Skip).
  Match Find(uint32_t pos, uint32_t min_length, uint32_t max_length);
  // Like Find, but stores every match that is longer than the ones before it
  // along the chain (so each is the nearest of its length) into
  // matches[0 .. capacity), shortest first, and returns their number.
  int FindAll(uint32_t pos, uint32_t min_length, uint32_t max_length, Match* matches,
              int capacity);
  // Adds pos to the index without searching.
  void Skip(uint32_t pos);
  // Moves past every position below pos without indexing them: later
  // matches cannot start there.
  void Pass(uint32_t pos) { indexed_ = pos > indexed_ ? pos : indexed_; }

  // Length of the common run of pos and pos - distance, up to max_length;
  // 0 when pos - distance is out of the history.
  uint32_t MatchLength(uint32_t pos, uint32_t distance, uint32_t max_length) const;

  uint8_t At(uint32_t pos) const { return buffer_[pos - base_]; }
  const uint8_t* Pointer(uint32_t pos) const { return buffer_.data() + (pos - base_); }
  uint32_t end() const { return base_ + uint32_t(buffer_.size()); }

 private:
  static constexpr int kHashBits = 18;
  static constexpr int kHash3Bits = 16;
  uint32_t Hash3(uint32_t pos) const;
  uint32_t Hash4(uint32_t pos) const;
  void IndexUpTo(uint32_t pos);

  uint32_t max_distance_;
  int max_chain_;
  uint32_t base_ = 0;     // stream offset of buffer_[0]
  uint32_t indexed_ = 0;  // positions below this are in the chains
  std::vector<uint8_t> buffer_;
  std::vector<uint32_t> head_;   // per hash of 4 bytes: the latest position + 1, 0 for none
  std::vector<uint32_t> head3_;  // per hash of 3 bytes: the same
  std::vector<uint32_t> prev_;  // per position (ring): the previous position + 1
  uint32_t prev_mask_;
};
