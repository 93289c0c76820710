/*
 * Thin adapters give the engine memory and file access, and CreatePosixContext binds them into a
 * context. The set visitors also call PosixOpen and PosixClose themselves. Their handles are
 * therefore plain descriptors, which Write can use.
 */
#include "tools/cabx/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace cabx {
namespace {

void* Alloc(size_t size) { return std::malloc(size); }
void Free(void* block) { std::free(block); }
int Read(int handle, void* buffer, unsigned count) { return int(::read(handle, buffer, count)); }
int Write(int handle, const void* buffer, unsigned count) {
  return int(::write(handle, buffer, count));
}
long Seek(int handle, long offset, int origin) {
  // Any origin other than kCabSeekCurrent counts from the start of the file.
  return long(::lseek(handle, off_t(offset), origin == kCabSeekCurrent ? SEEK_CUR : SEEK_SET));
}

}  // namespace

int PosixOpen(const char* name, int flags, int permission) {
  return ::open(name, flags | O_CLOEXEC, mode_t(permission));
}

int PosixClose(int handle) { return ::close(handle); }

CabContext* CreatePosixContext(CabErrorRecord* error) {
  return CabCreate(Alloc, Free, PosixOpen, Read, Write, PosixClose, Seek, 1, error);
}

}  // namespace cabx
