/* http_download.h: the HTTP download library "VELKOHTTPDOWNLOAD.dll".
 *
 * Downloads one http:// locator at a time per handle into a new file of a
 * private per-user cache folder ($XDG_CACHE_HOME or ~/.cache, subfolder
 * "kavari-network/pictures", mode 0700) under a generated name, and reports
 * completion from a thread of its own. Only http:// is fetched; redirects
 * are followed to http:// locators only, at most a few times; connecting
 * and the transfer are bounded in time and the body in size.
 *
 * Callers reach the three operations by name (dlsym). A handle is used by
 * one caller thread at a time; the notification callback runs on the
 * library's thread and must not call back into the library.
 */
#ifndef KV_HTTP_DOWNLOAD_H_
#define KV_HTTP_DOWNLOAD_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* DownloadHandle;

/* What DownloadFile reports about a started download. path points into the
 * handle (a zero-terminated text in a buffer of at least 260 bytes, valid
 * until CloseDownloadHandle); started is non-zero when path is valid. */
typedef struct DownloadResult {
  int32_t reserved;
  const char* path;
  int32_t started;
} DownloadResult;

/* A notification to the caller's callback: kind, status, value. */
typedef struct DownloadNotification {
  uint32_t kind;
  uint32_t status;
  uint32_t value;
} DownloadNotification;

enum {
  kDownloadNotifyDone = 0xFEEDA002u,  /* kind: the download has ended */
  kDownloadStatusComplete = 0xCABEA001u, /* status: the file is complete (value 1) */
  kDownloadStatusFailed = 0xCABEA0FFu    /* status: the download failed midway (value 0); the file is removed */
};

/* The library's time limits: connecting, and a whole transfer from the
 * request to the last byte (a body that stalls fails sooner). Every started
 * download is notified within kDownloadTransferTimeoutMs. */
enum { kDownloadConnectTimeoutMs = 10000, kDownloadTransferTimeoutMs = 120000 };

typedef int32_t (*DownloadCallback)(const DownloadNotification* notification);

/* Makes a handle in *handle. flags must be 0; max_redirects is the number of
 * redirects followed (0 to 10); size_cap the largest body in bytes, -1 for
 * the library's default (64 MiB). Returns 1, or 0 (and *handle null) on bad
 * arguments or no memory. */
typedef int32_t (*OpenDownloadHandleFunction)(DownloadHandle* handle, int32_t flags, const char* user_agent,
                                              int32_t max_redirects, int32_t size_cap);

/* Starts downloading locator. Returns 1 once the server has answered with a
 * success status: **result is then filled (started 1, path valid) and
 * callback will be called once with kDownloadNotifyDone from the library's
 * thread. Returns 0 (nothing started, no callback) for a locator that is not
 * http://, a server that cannot be reached or answers with an error status,
 * a redirect to another scheme or too many redirects, or a download already
 * running on the handle. */
typedef int32_t (*DownloadFileFunction)(DownloadHandle handle, const char* locator, DownloadResult** result,
                                        DownloadCallback callback);

/* Ends a running download (its callback is not called afterwards), frees
 * the handle and sets *handle to null. The downloaded file stays. Returns 1,
 * 0 for a null handle. */
typedef int32_t (*CloseDownloadHandleFunction)(DownloadHandle* handle);

/* The three operations under their exported names, for code that links the
 * library's objects directly (its own tests). */
int32_t OpenDownloadHandle(DownloadHandle* handle, int32_t flags, const char* user_agent, int32_t max_redirects,
                           int32_t size_cap);
int32_t DownloadFile(DownloadHandle handle, const char* locator, DownloadResult** result, DownloadCallback callback);
int32_t CloseDownloadHandle(DownloadHandle* handle);

#ifdef __cplusplus
}
#endif

#endif /* KV_HTTP_DOWNLOAD_H_ */
