/*
 * Derives prefix code lengths from symbol frequencies, then the codes from the lengths. Lengths
 * come from an ordinary Huffman tree, rebuilt with flatter weights while its longest code exceeds
 * the limit.
 */
#include "cabinet/encode/lzx_code_lengths.h"

#include <algorithm>
#include <queue>
#include <vector>

namespace {

// Plain Huffman lengths; returns the longest.
int HuffmanLengths(const std::vector<uint64_t>& weights, std::span<uint8_t> lengths) {
  struct Node {
    uint64_t weight;
    int index;
  };
  auto heavier = [](const Node& a, const Node& b) {
    // Ties go to the lower index, so equal input gives the same lengths on every run.
    return a.weight != b.weight ? a.weight > b.weight : a.index > b.index;
  };
  std::priority_queue<Node, std::vector<Node>, decltype(heavier)> heap(heavier);
  const int n = int(weights.size());
  // Leaves take indices 0 to n - 1 and merged nodes follow from n; n leaves need at most n - 1
  // merges, so 2n entries suffice.
  std::vector<int> parent(size_t(2 * n), -1);
  for (int s = 0; s < n; ++s) {
    if (weights[s] != 0) heap.push({weights[s], s});
  }
  int next = n;
  while (heap.size() > 1) {
    Node a = heap.top();
    heap.pop();
    Node b = heap.top();
    heap.pop();
    parent[a.index] = next;
    parent[b.index] = next;
    heap.push({a.weight + b.weight, next});
    ++next;
  }
  int longest = 0;
  for (int s = 0; s < n; ++s) {
    if (weights[s] == 0) {
      lengths[s] = 0;
      continue;
    }
    int depth = 0;
    // A symbol's code length is its number of steps up to the root, whose parent stays -1.
    for (int p = parent[s]; p != -1; p = parent[p]) ++depth;
    lengths[s] = uint8_t(depth);
    longest = std::max(longest, depth);
  }
  return longest;
}

}  // namespace

void BuildCodeLengths(std::span<const uint32_t> freqs, int max_length, std::span<uint8_t> lengths) {
  const size_t n = freqs.size();
  std::fill(lengths.begin(), lengths.begin() + n, 0);
  std::vector<uint64_t> weights(freqs.begin(), freqs.end());
  int used = 0;
  size_t only = 0;
  for (size_t s = 0; s < n; ++s) {
    if (weights[s] != 0) {
      ++used;
      only = s;
    }
  }
  if (used == 0) return;
  if (used == 1) {
    lengths[only] = 1;
    lengths[only == 0 ? 1 : 0] = 1;
    return;
  }
  // Flatten the weights until the longest code fits.
  while (HuffmanLengths(weights, lengths) > max_length) {
    for (uint64_t& w : weights) {
      // The low bit keeps used symbols above zero. With limit 2, weights 1, 1, 2, 4 give lengths
      // 3, 3, 2, 1; they become 1, 1, 1, 3, then all 1, which gives length 2 for each.
      if (w != 0) w = (w >> 1) | 1;
    }
  }
}

void BuildCanonicalCodes(std::span<const uint8_t> lengths, std::span<uint16_t> codes) {
  constexpr int kMaxBits = 16;
  int count[kMaxBits + 1] = {};
  for (uint8_t len : lengths) ++count[len];
  // Unused symbols have length 0 and must not shift the first code.
  count[0] = 0;
  uint32_t next[kMaxBits + 1] = {};
  uint32_t code = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    code = (code + uint32_t(count[len - 1])) << 1;
    next[len] = code;
  }
  for (size_t s = 0; s < lengths.size(); ++s) {
    // Lengths 2, 1, 2 give codes 10, 0, 11 in binary. Entries of unused symbols are left
    // untouched.
    if (lengths[s] != 0) codes[s] = uint16_t(next[lengths[s]]++);
  }
}
