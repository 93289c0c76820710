/*
 * Serves reads on read-only handles from a 1 MiB buffer for each, found by handle; other handles
 * go straight to read and lseek. In a buffer, start is the file offset of the first held byte, and
 * begin and end bound the unread part. The caller is thus at start + begin while the descriptor is
 * at start + end. Forget has to follow a close, because the system reuses handle numbers.
 */
#include "tools/cabx/read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cabx {
namespace {

constexpr size_t kBufferBytes = 1 << 20;

}  // namespace

int ReadAhead::Open(const char* name, int flags, int permission) {
  const int handle = ::open(name, flags | O_CLOEXEC, mode_t(permission));
  if (handle >= 0 && (flags & O_ACCMODE) == O_RDONLY) buffers_[handle].bytes.resize(kBufferBytes);
  return handle;
}

int ReadAhead::Read(int handle, void* buffer, unsigned count) {
  auto it = buffers_.find(handle);
  if (it == buffers_.end()) return int(::read(handle, buffer, count));
  Buffer& b = it->second;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (b.begin == b.end) {
      // Moves start past the used-up bytes, to where the descriptor now stands.
      b.start += b.end;
      b.begin = b.end = 0;
      ssize_t n;
      do {
        n = ::read(handle, b.bytes.data(), b.bytes.size());
      } while (n < 0 && errno == EINTR);
      // Bytes already copied are returned in place of the error.
      if (n < 0) return done > 0 ? int(done) : -1;
      if (n == 0) break;
      b.end = size_t(n);
    }
    const size_t n = std::min(size_t(count) - done, b.end - b.begin);
    std::memcpy(out + done, b.bytes.data() + b.begin, n);
    b.begin += n;
    done += n;
  }
  return int(done);
}

long ReadAhead::Seek(int handle, long offset, int origin) {
  auto it = buffers_.find(handle);
  if (it == buffers_.end()) return long(::lseek(handle, off_t(offset), origin == 1 ? SEEK_CUR : SEEK_SET));
  Buffer& b = it->second;
  const int64_t here = int64_t(b.start + b.begin);
  const int64_t target = origin == 1 ? here + offset : offset;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  // A target exactly at the end is accepted too: the buffer is then empty and the next Read
  // refills from there.
  if (uint64_t(target) >= b.start && uint64_t(target) <= b.start + b.end) {
    b.begin = size_t(uint64_t(target) - b.start);  // within what is held
    return long(target);
  }
  const off_t moved = ::lseek(handle, off_t(target), SEEK_SET);
  if (moved < 0) return -1;
  b.start = uint64_t(moved);
  b.begin = b.end = 0;
  return long(moved);
}

void ReadAhead::Forget(int handle) { buffers_.erase(handle); }

}  // namespace cabx
