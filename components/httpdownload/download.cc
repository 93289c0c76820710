// The three operations of the download library over libcurl: each handle
// runs at most one transfer, on a thread of its own.
#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "components/httpdownload/cache_folder.h"
#include "components/httpdownload/http_download.h"

// C linkage keeps the names unmangled, so that dlsym finds them.
#define KV_DOWNLOAD_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int64_t kDefaultSizeCap = 64 << 20;
constexpr int32_t kMaxRedirectsAllowed = 10;
constexpr long kConnectTimeoutMs = kDownloadConnectTimeoutMs;
constexpr long kTransferTimeoutMs = kDownloadTransferTimeoutMs;
constexpr long kStallSeconds = 20;  // a body that sends nothing this long fails
// How long DownloadFile waits for the server's answer before giving up.
constexpr auto kAnswerTimeout = std::chrono::milliseconds(kConnectTimeoutMs + 10'000);
constexpr size_t kPathCapacity = 260;
constexpr size_t kMaxLocatorLength = 2048;

enum class Answer { kSuccess, kFailure };

// State of one download, shared by the caller's thread and the worker. Once the worker runs,
// written, answered and location_seen are touched by it alone; the caller learns the outcome
// through the promise and stops the transfer through the atomic cancelled.
struct Transfer {
  CURL* curl = nullptr;
  std::FILE* file = nullptr;
  std::string path;
  int64_t size_cap = 0;
  int64_t written = 0;
  std::promise<Answer> answer;
  bool answered = false;
  bool location_seen = false;  // in the current header block
  std::atomic<bool> cancelled{false};
  DownloadCallback callback = nullptr;

  // The first answer wins: a promise takes one value and a second set_value would throw. Run can
  // therefore settle with a failure at its end without undoing an earlier success.
  void Settle(Answer a) {
    if (answered) return;
    answered = true;
    answer.set_value(a);
  }
};

struct Handle {
  std::string user_agent;
  int32_t max_redirects = 0;
  int64_t size_cap = kDefaultSizeCap;
  char path[kPathCapacity] = {};
  std::unique_ptr<Transfer> transfer;
  std::thread worker;
  // Starts true so that the first DownloadFile finds the handle free.
  std::atomic<bool> finished{true};
};

void EnsureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsHttpLocator(const char* locator) {
  if (locator == nullptr) return false;
  // Looking one character past the limit tells a locator that is too long from one of exactly 2048
  // without measuring the rest.
  size_t length = strnlen(locator, kMaxLocatorLength + 1);
  if (length > kMaxLocatorLength || length <= 7) return false;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(locator[i]);
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return strncasecmp(locator, "http://", 7) == 0;
}

// At the end of each header block: a success status answers the caller, a
// redirect that will be followed waits for the next block, anything else
// ends the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Once the success is told, later header lines, such as trailers after a chunked body, are
  // passed over.
  if (t->answered) return n;
  const bool block_end = (n == 2 && data[0] == '\r') || (n == 1 && data[0] == '\n');
  if (!block_end) {
    // A status line opens a new block, so a Location from an earlier redirect must not count for
    // this one.
    if (n >= 5 && strncmp(data, "HTTP/", 5) == 0) t->location_seen = false;
    if (n >= 9 && strncasecmp(data, "location:", 9) == 0) t->location_seen = true;
    return n;
  }
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  // Interim answers such as 100 Continue are followed by another header block, which decides.
  if (status >= 100 && status < 200) return n;
  if (status >= 200 && status < 300) {
    t->Settle(Answer::kSuccess);
    return n;
  }
  // A redirect is followed by curl, which fails on a scheme or a count it
  // may not follow.
  return status >= 300 && status < 400 && t->location_seen ? n : 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Body bytes before a success status, such as the page of a redirect that is not followed, end
  // the transfer: curl takes a count other than n as an error. The cap is checked before writing,
  // so the file never exceeds it: with a cap of 100 and 60 written, 40 more pass and 41 fail.
  if (!t->answered || t->written + static_cast<int64_t>(n) > t->size_cap) return 0;
  if (std::fwrite(data, 1, n, t->file) != n) return 0;
  t->written += static_cast<int64_t>(n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero return makes curl abort. It also calls this while no data moves, so a silent server
  // does not hold up a cancel.
  return static_cast<Transfer*>(user)->cancelled.load() ? 1 : 0;
}

void Notify(DownloadCallback callback, uint32_t status, uint32_t value) {
  if (callback == nullptr) return;
  DownloadNotification n{kDownloadNotifyDone, status, value};
  callback(&n);
}

void Run(Transfer* t, std::atomic<bool>* finished) {
  CURLcode code = curl_easy_perform(t->curl);
  // The flush brings out write errors still hidden in the stdio buffer, such as a full disk,
  // before the file is reported complete.
  bool ok = code == CURLE_OK && t->answered && std::fflush(t->file) == 0;
  std::fclose(t->file);
  t->file = nullptr;
  if (!ok) unlink(t->path.c_str());
  // Must be read before Settle, which sets answered in any case. A download that never had a
  // success status gets no callback, as DownloadFile returns 0 for it.
  bool started = t->answered;
  t->Settle(Answer::kFailure);
  // The handle is free again before the completion is told, so that a caller
  // woken by it may start the next download at once (which joins this thread).
  finished->store(true);
  if (started && !t->cancelled.load()) {
    Notify(t->callback, ok ? kDownloadStatusComplete : kDownloadStatusFailed, ok ? 1 : 0);
  }
}

// Joins before freeing, because Run uses the Transfer and its curl handle until the callback has
// returned. The join waits for as long as the transfer runs, so callers first set cancelled or see
// finished true. Does nothing on a handle without a transfer.
void EndTransfer(Handle* h) {
  if (h->worker.joinable()) h->worker.join();
  if (h->transfer != nullptr) {
    curl_easy_cleanup(h->transfer->curl);
    h->transfer.reset();
  }
}

CURL* NewCurl(const Handle* h, const char* locator, Transfer* t) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, locator);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, h->max_redirects > 0 ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(h->max_redirects));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, h->user_agent.c_str());
  // Media servers are on the home network: no proxy from the environment.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  // Keeps curl from using signals for its timeouts, which is unsafe in a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
  // Together with the next option: less than 1 byte per second over kStallSeconds fails the
  // transfer.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(h->size_cap));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, t);
  // Without this curl would not call OnProgress, and cancelling would have no effect.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, t);
  return curl;
}

}  // namespace

KV_DOWNLOAD_API int32_t OpenDownloadHandle(DownloadHandle* handle, int32_t flags, const char* user_agent,
                                           int32_t max_redirects, int32_t size_cap) {
  if (handle == nullptr) return 0;
  *handle = nullptr;
  if (flags != 0 || user_agent == nullptr || max_redirects < 0 || max_redirects > kMaxRedirectsAllowed ||
      size_cap == 0 || size_cap < -1) {
    return 0;
  }
  EnsureCurl();
  auto* h = new (std::nothrow) Handle;
  if (h == nullptr) return 0;
  h->user_agent = user_agent;
  h->max_redirects = max_redirects;
  h->size_cap = size_cap == -1 ? kDefaultSizeCap : size_cap;
  *handle = h;
  return 1;
}

KV_DOWNLOAD_API int32_t DownloadFile(DownloadHandle handle, const char* locator, DownloadResult** result,
                                     DownloadCallback callback) {
  auto* h = static_cast<Handle*>(handle);
  if (h == nullptr || result == nullptr || *result == nullptr || !IsHttpLocator(locator)) return 0;
  // Still false while a transfer runs. True may also mean that the worker is inside its callback,
  // which EndTransfer then waits for.
  if (!h->finished.load()) return 0;
  EndTransfer(h);

  auto t = std::make_unique<Transfer>();
  t->size_cap = h->size_cap;
  t->callback = callback;
  t->file = kv::httpdownload::CreateCacheFile(t->path);
  if (t->file == nullptr) return 0;
  // The path and its closing zero must fit the handle's buffer, so 259 bytes is the longest path
  // accepted.
  if (t->path.size() >= kPathCapacity || (t->curl = NewCurl(h, locator, t.get())) == nullptr) {
    std::fclose(t->file);
    unlink(t->path.c_str());
    return 0;
  }
  std::future<Answer> answer = t->answer.get_future();
  // Cleared before the thread starts; afterwards it could overwrite the true of a worker that
  // ended quickly and leave the handle busy for good.
  h->finished.store(false);
  h->transfer = std::move(t);
  h->worker = std::thread(Run, h->transfer.get(), &h->finished);

  // Waits at most 20 s (10 s to connect and 10 s more), while the transfer itself may take 120 s.
  // Cancelling before the join keeps a slow server from holding the caller for the rest of that
  // time.
  if (answer.wait_for(kAnswerTimeout) != std::future_status::ready || answer.get() != Answer::kSuccess) {
    h->transfer->cancelled.store(true);
    EndTransfer(h);
    return 0;
  }
  // Zeroing the whole buffer also terminates the text, as the copy leaves out the closing zero.
  // The copy lives in the handle, so it does not depend on the Transfer.
  std::memset(h->path, 0, sizeof h->path);
  std::memcpy(h->path, h->transfer->path.data(), h->transfer->path.size());
  (*result)->path = h->path;
  (*result)->started = 1;
  return 1;
}

KV_DOWNLOAD_API int32_t CloseDownloadHandle(DownloadHandle* handle) {
  if (handle == nullptr || *handle == nullptr) return 0;
  auto* h = static_cast<Handle*>(*handle);
  // Stops a running transfer, whose partial file Run removes; the file of one that has completed
  // is left alone.
  if (h->transfer != nullptr) h->transfer->cancelled.store(true);
  // The worker must be joined before the delete: it writes to finished in the handle, and
  // destroying a joinable std::thread ends the program.
  EndTransfer(h);
  delete h;
  *handle = nullptr;
  return 1;
}
