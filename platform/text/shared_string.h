/* The string type that hosts and the add-on share: one pointer wide, null or
 * a zero-terminated UTF-8 text allocated by this platform library. Whoever
 * holds a KvString owns its text; assign and free it only through these
 * functions, so that both sides use the same allocator. A zero-initialised
 * KvString is the empty string. Plain C; thread-safe for distinct strings. */
#ifndef KV_PLATFORM_TEXT_SHARED_STRING_H_
#define KV_PLATFORM_TEXT_SHARED_STRING_H_

#ifdef __cplusplus
extern "C" {
#endif

/* Aligned to 4 bytes only: hosts embed it in records packed to 4 bytes. */
typedef struct __attribute__((packed, aligned(4))) KvString {
  char* text;
} KvString;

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

#endif /* KV_PLATFORM_TEXT_SHARED_STRING_H_ */
