// Compile-time check of the KvupnpContentInfo layout shared with hosts:
// 4-byte packing, text members one pointer wide.
#include <cstddef>

#include "include/kvupnp.h"

namespace {

constexpr size_t kPointer = sizeof(void*);
static_assert(sizeof(KvString) == kPointer);
static_assert(sizeof(KvOleDateTime) == 12);
static_assert(offsetof(KvupnpContentInfo, index) == 4);
static_assert(offsetof(KvupnpContentInfo, title) == 8);
static_assert(offsetof(KvupnpContentInfo, channel) == 8 + kPointer);
static_assert(offsetof(KvupnpContentInfo, url) == 12 + kPointer);
static_assert(offsetof(KvupnpContentInfo, file) == 12 + 2 * kPointer);
static_assert(offsetof(KvupnpContentInfo, startTime) == 12 + 3 * kPointer);  // 24 with 4-byte pointers
static_assert(offsetof(KvupnpContentInfo, endTime) == 24 + 3 * kPointer);    // 36
static_assert(offsetof(KvupnpContentInfo, supplementInfo) == 40 + 3 * kPointer);  // 52
static_assert(sizeof(KvupnpContentInfo) == 40 + 4 * kPointer);                // 56

}  // namespace
