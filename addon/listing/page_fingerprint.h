// PageFingerprint: what a listing run keeps of a result page to tell whether
// the next page repeats it exactly (a server that ignores StartingIndex),
// without keeping a copy of the page: its length and a 64-bit hash of its
// UTF-16 text. Equal texts always give equal fingerprints; two different
// texts of equal length give equal ones only when their hashes collide (a
// chance of about 2^-64 for texts that are not made to collide; a server
// that made them collide would only end its own listing early).
//
// Pure and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct PageFingerprint {
  size_t size = 0;
  uint64_t hash = 0;

  static PageFingerprint Of(std::u16string_view text);
  bool operator==(const PageFingerprint&) const = default;
};
