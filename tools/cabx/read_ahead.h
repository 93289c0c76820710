// Reads of the engine's cabinet files served from a buffer of a megabyte
// per file, so that the engine's many small reads (every data block's
// record, then its bytes) cost one system call per megabyte. Seeks move
// within the buffer when they can. Handles not opened through Open (output
// files) pass through to the C library.
//
// Thread safety: one thread (the engine's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace cabx {

class ReadAhead {
 public:
  // open(2) with O_CLOEXEC; read-only handles get a buffer.
  int Open(const char* name, int flags, int permission);
  int Read(int handle, void* buffer, unsigned count);
  // As lseek(2) with SEEK_SET (origin 0) or SEEK_CUR (1), on the position
  // the engine sees.
  long Seek(int handle, long offset, int origin);
  // Drops the handle's buffer; does not close the handle.
  void Forget(int handle);

 private:
  struct Buffer {
    std::vector<uint8_t> bytes;
    size_t begin = 0;     // next byte to hand out
    size_t end = 0;       // bytes held
    uint64_t start = 0;   // file position of bytes[0]
  };
  std::map<int, Buffer> buffers_;
};

}  // namespace cabx
