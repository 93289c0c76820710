/*
 * Adapts malloc and the POSIX descriptor calls to the engine's callback signatures and gathers
 * them in one constant table, whose null user pointer each function ignores.
 */
#include "cabinet/posix/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace cab {
namespace {

void* Alloc(void*, size_t size) { return std::malloc(size); }
void Free(void*, void* block) { std::free(block); }
int Open(void*, const char* name, int flags, int permission) {
  return ::open(name, flags | O_CLOEXEC, mode_t(permission));
}
int Read(void*, int handle, void* buffer, unsigned count) { return int(::read(handle, buffer, count)); }
int Write(void*, int handle, const void* buffer, unsigned count) {
  return int(::write(handle, buffer, count));
}
int Close(void*, int handle) { return ::close(handle); }
// Any origin other than kCabSeekCurrent counts from the start of the file, so no seek from the end
// is possible.
long Seek(void*, int handle, long offset, int origin) {
  return long(::lseek(handle, off_t(offset), origin == kCabSeekCurrent ? SEEK_CUR : SEEK_SET));
}

constexpr CabIo kPosixIo = {nullptr, Alloc, Free, Open, Read, Write, Close, Seek};

}  // namespace

const CabIo* PosixIo() { return &kPosixIo; }

}  // namespace cab
