/* kvshared.h: the two value types that a host and the add-on share, as the
 * host's class library would share them.
 *
 * KvString is one pointer wide: null or a zero-terminated UTF-8 text
 * allocated by the platform library (libkvplatform.so, which the add-on
 * links, so a host that has loaded the add-on resolves the functions below
 * from it as well). Whoever holds a KvString owns its text; assign and free
 * it only through these functions, so that both sides use one allocator. A
 * zero-initialised KvString is the empty string. Thread-safe for distinct
 * strings.
 *
 * KvOleDateTime is an OLE Automation date-time: days since 30 December 1899
 * (the fraction is the time of day) and a status, KV_DATETIME_VALID or
 * KV_DATETIME_INVALID. 12 bytes with 4-byte packing.
 *
 * Plain C; needs nothing outside this folder. */
#ifndef KVSHARED_H_
#define KVSHARED_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Aligned to 4 bytes only: hosts embed it in records packed to 4 bytes. */
typedef struct __attribute__((packed, aligned(4))) KvString {
  char* text;
} KvString;

#pragma pack(push, 4)
typedef struct KvOleDateTime {
  double date;
  int32_t status;
} KvOleDateTime;
#pragma pack(pop)

enum { KV_DATETIME_VALID = 0, KV_DATETIME_INVALID = 1 };

/* Replaces the string's text with a copy of text (null gives the empty
 * string); returns 0 on success, -1 when no memory (the string is then empty). */
__attribute__((visibility("default"))) int KvStringAssign(KvString* string, const char* text);

/* Frees the string's text; it is empty afterwards. */
__attribute__((visibility("default"))) void KvStringFree(KvString* string);

/* The text, never null ("" for the empty string); valid until the next assign or free. */
__attribute__((visibility("default"))) const char* KvStringGet(const KvString* string);

#ifdef __cplusplus
}
#endif

#endif /* KVSHARED_H_ */
