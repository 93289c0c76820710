// An engine I/O table over files held in memory, with failures to inject,
// and a recorder of notifications, for tests and fuzzing.
//
// Each MemoryFiles object is a file system of its own: its io() table carries
// the object as its user pointer, and a run that passes the object as
// CabCopy's user data lets RecordingNotify and DefaultAnswer find it again.
// One thread per object.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"

namespace cabtest {

// A notification as the recorder saw it, texts copied.
struct Event {
  CabNotificationKind kind;
  CabNotification n;
  std::string name, previous_cabinet, previous_disk, next_cabinet, next_disk, cabinet_folder;
};

using AnswerFn = std::function<int(CabNotificationKind, CabNotification*)>;

class MemoryFiles {
 public:
  MemoryFiles();
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // The engine's I/O table on these files; lives as long as the object.
  const CabIo* io() const { return &io_; }

  // Forgets every file, handle, failure setting and recorded notification.
  void Reset();

  // Makes (or replaces) the file `name`.
  void AddFile(const std::string& name, std::vector<uint8_t> bytes);

  // The bytes of `name`, empty when there is none.
  const std::vector<uint8_t>& FileBytes(const std::string& name) const;

  // Opens `name` for writing (created empty); the handle for a CopyFile answer.
  int CreateOutput(const std::string& name);

  // Opens an existing file for reading; -1 when there is none.
  int OpenForReading(const std::string& name);

  // Closes one handle (0, or -1 when it is not open) or every handle.
  int Close(int handle);
  void CloseAll();

  // Handles opened and not yet closed.
  int OpenHandles() const;

  // From the n-th allocation on (0 = the first), every allocation fails; -1 never.
  void FailAllocationsFrom(int n);

  // Outputs only count what is written to them (for fuzzing, where a small
  // input can ask for very large files).
  void DiscardOutputs(bool discard) { discard_outputs_ = discard; }

  // Writes to outputs fail after `bytes` bytes in all; -1 never.
  void FailWritesAfter(long bytes) { write_budget_ = bytes; }

  // A context on these files.
  CabContext* CreateContext(CabErrorRecord* error) const;

  // CabCopy of the file `cabinet` on a context of its own, notifying
  // RecordingNotify; the context is destroyed again. False, with *error set,
  // when the context cannot be made or the copy fails.
  bool CopyCabinet(const std::string& cabinet, CabErrorRecord* error);

  // The answer RecordingNotify gives after recording (DefaultAnswer at first).
  void SetAnswer(AnswerFn answer) { answer_ = std::move(answer); }

  const std::vector<Event>& Events() const { return events_; }

  // The kinds recorded, as a string of digits ("0522353").
  std::string Kinds() const;

  // The files of a notification sent by a run whose user data is a MemoryFiles.
  static MemoryFiles& Of(const CabNotification* n) { return *static_cast<MemoryFiles*>(n->userData); }

 private:
  struct Handle {
    std::string name;
    size_t position = 0;
    bool open = false;
  };
  friend int RecordingNotify(CabNotificationKind kind, CabNotification* n);
  static MemoryFiles& Self(void* user) { return *static_cast<MemoryFiles*>(user); }
  Handle* Find(int handle);
  int NewHandle(const std::string& name);
  static void* Alloc(void* user, size_t size);
  static void Free(void* user, void* block);
  static int Open(void* user, const char* name, int flags, int permission);
  static int Read(void* user, int handle, void* buffer, unsigned count);
  static int Write(void* user, int handle, const void* buffer, unsigned count);
  static int CloseHandle(void* user, int handle);
  static long Seek(void* user, int handle, long offset, int origin);

  CabIo io_;
  std::map<std::string, std::vector<uint8_t>> files_;
  std::vector<Handle> handles_;
  int allocations_ = 0;
  int fail_allocations_from_ = -1;
  long write_budget_ = -1;
  bool discard_outputs_ = false;
  std::vector<Event> events_;
  AnswerFn answer_;
};

// The notify callback of the recorder, for runs whose user data is a
// MemoryFiles: records, then answers with that object's answer function.
int RecordingNotify(CabNotificationKind kind, CabNotification* n);

// A table whose alloc and free are malloc and free and whose file functions
// are null: enough for a decoder, which only allocates. Static.
const CabIo* MallocIo();

// The default answer: CopyFile opens an output named "out/" + the file's
// name, CloseFileInfo closes it, NextCabinet answers 0 on the first request
// and -1 on a repeated one, everything else 0.
int DefaultAnswer(CabNotificationKind kind, CabNotification* n);

}  // namespace cabtest
