// Writes to output files on a thread of its own, so that the kernel's copy of
// one block overlaps the engine's reading, checking and decoding of the next.
// Written bytes are copied into a bounded queue (Write waits while it is
// full) and reach their file in order; a write that fails is reported by the
// handle's next Write or by Flush.
//
// Thread safety: Write, Flush and Close may be called from one thread (the
// engine's); the writing thread is the object's own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace cabx {

class AsyncWriter {
 public:
  AsyncWriter();
  ~AsyncWriter();  // writes what is queued, then ends the thread
  AsyncWriter(const AsyncWriter&) = delete;
  AsyncWriter& operator=(const AsyncWriter&) = delete;

  // Queues count bytes for handle; count, or -1 (errno set) when an earlier
  // write to that handle failed.
  int Write(int handle, const void* data, unsigned count);
  // Waits until everything queued for handle is in its file; false with
  // errno set when a write failed. Forgets the handle's failure.
  bool Flush(int handle);
  // Flush, then close the handle; 0, or -1 with errno set.
  int Close(int handle);

 private:
  struct Chunk {
    int handle;
    std::vector<uint8_t> bytes;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> queue_;
  size_t queued_bytes_ = 0;
  std::map<int, int> pending_;  // chunks queued or being written, by handle
  std::map<int, int> failed_;   // errno of a failed write, by handle
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace cabx
