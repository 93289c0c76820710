/*
 * Passes output bytes from the caller to one background thread, with a single mutex and condition
 * variable guarding the shared state. Write fills the queue, Run empties it and writes to the
 * files without holding the lock, and Flush waits until the handle's pending count is gone. A
 * failure stays with the handle number until Flush or Close collects it, so that must happen
 * before the number is used for another file.
 */
#include "tools/cabx/async_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cabx {
namespace {

// Consecutive writes to one file are gathered into chunks of this size, and
// at most this much waits in the queue.
constexpr size_t kChunkBytes = 1 << 20;
constexpr size_t kQueueBytes = 16 << 20;

bool WriteAll(int handle, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(handle, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

// thread_ is the last member declared, so the lock, the queue and the maps exist before Run uses
// them.
AsyncWriter::AsyncWriter() : thread_([this] { Run(); }) {}

AsyncWriter::~AsyncWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

int AsyncWriter::Write(int handle, const void* data, unsigned count) {
  std::unique_lock lock(mutex_);
  if (auto failed = failed_.find(handle); failed != failed_.end()) {
    errno = failed->second;
    return -1;
  }
  // Room is tested before the bytes are added, so one write may pass the limit, and a write larger
  // than the limit does not wait forever.
  changed_.wait(lock, [this] { return queued_bytes_ < kQueueBytes; });
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Append to the last chunk when it is this file's and not yet taken.
  if (!queue_.empty() && queue_.back().handle == handle && queue_.back().bytes.size() + count <= kChunkBytes) {
    queue_.back().bytes.insert(queue_.back().bytes.end(), bytes, bytes + count);
  } else {
    Chunk chunk{handle, {}};
    chunk.bytes.reserve(kChunkBytes);
    chunk.bytes.assign(bytes, bytes + count);
    queue_.push_back(std::move(chunk));
    ++pending_[handle];
  }
  queued_bytes_ += count;
  lock.unlock();
  changed_.notify_all();
  return int(count);
}

bool AsyncWriter::Flush(int handle) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return pending_.find(handle) == pending_.end(); });
  if (auto failed = failed_.find(handle); failed != failed_.end()) {
    errno = failed->second;
    failed_.erase(failed);
    return false;
  }
  return true;
}

int AsyncWriter::Close(int handle) {
  const bool flushed = Flush(handle);
  const int saved = errno;
  const int closed = ::close(handle);
  if (!flushed) {
    errno = saved;
    return -1;
  }
  return closed;
}

void AsyncWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, nothing left
    Chunk chunk = std::move(queue_.front());
    queue_.pop_front();
    // Once a write has failed, the handle's later chunks are dropped, so that nothing lands after
    // a gap in the file.
    const bool skip = failed_.count(chunk.handle) != 0;
    lock.unlock();
    const bool written = skip || WriteAll(chunk.handle, chunk.bytes.data(), chunk.bytes.size());
    const int error = errno;
    lock.lock();
    if (!written) failed_[chunk.handle] = error;
    queued_bytes_ -= chunk.bytes.size();
    // The count falls only after the write, so Flush also waits for the chunk already taken from
    // the queue.
    if (--pending_[chunk.handle] == 0) pending_.erase(chunk.handle);
    changed_.notify_all();
  }
}

}  // namespace cabx
