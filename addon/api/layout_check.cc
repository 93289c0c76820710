// Compile-time check of the ContentInfo layout shared with hosts: 4-byte
// packing, text members one pointer wide.
#include <cstddef>

#include "include/kvupnp.h"

namespace {

constexpr size_t kPointer = sizeof(void*);
static_assert(sizeof(KvString) == kPointer);
static_assert(sizeof(KvOleDateTime) == 12);
static_assert(offsetof(ContentInfo, index) == 4);
static_assert(offsetof(ContentInfo, title) == 8);
static_assert(offsetof(ContentInfo, channel) == 8 + kPointer);
static_assert(offsetof(ContentInfo, url) == 12 + kPointer);
static_assert(offsetof(ContentInfo, file) == 12 + 2 * kPointer);
static_assert(offsetof(ContentInfo, startTime) == 12 + 3 * kPointer);  // 24 with 4-byte pointers
static_assert(offsetof(ContentInfo, endTime) == 24 + 3 * kPointer);    // 36
static_assert(offsetof(ContentInfo, supplementInfo) == 40 + 3 * kPointer);  // 52
static_assert(sizeof(ContentInfo) == 40 + 4 * kPointer);                // 56

}  // namespace
