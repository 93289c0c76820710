/*
 * Stands in for the file system, the allocator and the caller of a cabinet run. The callbacks in
 * io_ get the object back from the user pointer and work on files_, a map from name to bytes,
 * through numbered handles. CabCopy gets the same object as its own user pointer, so
 * RecordingNotify can log each notification in events_ before answer_ decides the reply.
 * Allocation and write limits let a test make a run fail at a chosen point.
 */
#include "cabinet/testing/memory_files.h"

#include <cstdlib>
#include <cstring>

namespace cabtest {
namespace {

// Handle 3 is slot 0 of handles_. No handle is thus 0, the CopyFile answer that skips a file, or
// -1, the failure value.
constexpr int kFirstHandle = 3;

std::string Text(const char* s) { return s != nullptr ? s : ""; }

}  // namespace

MemoryFiles::MemoryFiles()
    : io_{this, Alloc, Free, Open, Read, Write, CloseHandle, Seek}, answer_(DefaultAnswer) {}

// Null for a number never given out and for a closed handle, which the callbacks turn into -1.
MemoryFiles::Handle* MemoryFiles::Find(int handle) {
  size_t i = size_t(handle - kFirstHandle);
  if (handle < kFirstHandle || i >= handles_.size() || !handles_[i].open) return nullptr;
  return &handles_[i];
}

// Slots are not reused after a close, so a stale handle fails instead of reaching another file.
int MemoryFiles::NewHandle(const std::string& name) {
  handles_.push_back({name, 0, true});
  return int(handles_.size()) - 1 + kFirstHandle;
}

void* MemoryFiles::Alloc(void* user, size_t size) {
  MemoryFiles& s = Self(user);
  // Allocations are counted only while a limit is set. With a limit of 2 the first two succeed and
  // every later one fails.
  if (s.fail_allocations_from_ >= 0 && s.allocations_++ >= s.fail_allocations_from_) return nullptr;
  return std::malloc(size);
}

void MemoryFiles::Free(void*, void* block) { std::free(block); }

int MemoryFiles::Open(void* user, const char* name, int, int) {
  MemoryFiles& s = Self(user);
  if (s.files_.count(name) == 0) return -1;
  return s.NewHandle(name);
}

int MemoryFiles::Read(void* user, int handle, void* buffer, unsigned count) {
  MemoryFiles& s = Self(user);
  Handle* h = s.Find(handle);
  if (h == nullptr) return -1;
  const std::vector<uint8_t>& bytes = s.files_[h->name];
  if (h->position >= bytes.size()) return 0;
  size_t n = std::min<size_t>(count, bytes.size() - h->position);
  std::memcpy(buffer, bytes.data() + h->position, n);
  h->position += n;
  return int(n);
}

int MemoryFiles::Write(void* user, int handle, const void* buffer, unsigned count) {
  MemoryFiles& s = Self(user);
  Handle* h = s.Find(handle);
  if (h == nullptr) return -1;
  // A negative budget means no limit. With 10 left, writes of 8 and 8 store 8 and 2, and later
  // ones return 0; the budget stops at 0 and so never turns into no limit.
  if (s.write_budget_ >= 0) {
    if (long(count) > s.write_budget_) count = unsigned(s.write_budget_);
    s.write_budget_ -= long(count);
  }
  // The position still advances, so seeks and returned counts behave as if the bytes were kept.
  if (s.discard_outputs_) {
    h->position += count;
    return int(count);
  }
  std::vector<uint8_t>& bytes = s.files_[h->name];
  // A write beyond the end fills the gap with zeros.
  if (bytes.size() < h->position + count) bytes.resize(h->position + count);
  std::memcpy(bytes.data() + h->position, buffer, count);
  h->position += count;
  return int(count);
}

int MemoryFiles::CloseHandle(void* user, int handle) { return Self(user).Close(handle); }

long MemoryFiles::Seek(void* user, int handle, long offset, int origin) {
  Handle* h = Self(user).Find(handle);
  if (h == nullptr) return -1;
  // Any origin other than kCabSeekCurrent counts from the start of the file.
  long base = origin == kCabSeekCurrent ? long(h->position) : 0;
  if (base + offset < 0) return -1;
  h->position = size_t(base + offset);
  return long(h->position);
}

// Leaves io_ alone, so a context created earlier can go on being used. Handle numbers start again
// at 3, so older handles must not be used afterwards.
void MemoryFiles::Reset() {
  files_.clear();
  handles_.clear();
  allocations_ = 0;
  fail_allocations_from_ = -1;
  write_budget_ = -1;
  discard_outputs_ = false;
  events_.clear();
  answer_ = DefaultAnswer;
}

void MemoryFiles::AddFile(const std::string& name, std::vector<uint8_t> bytes) {
  files_[name] = std::move(bytes);
}

const std::vector<uint8_t>& MemoryFiles::FileBytes(const std::string& name) const {
  static const std::vector<uint8_t> kNone;
  auto it = files_.find(name);
  return it == files_.end() ? kNone : it->second;
}

int MemoryFiles::CreateOutput(const std::string& name) {
  files_[name].clear();
  return NewHandle(name);
}

int MemoryFiles::OpenForReading(const std::string& name) { return Open(this, name.c_str(), 0, 0); }

int MemoryFiles::Close(int handle) {
  Handle* h = Find(handle);
  if (h == nullptr) return -1;
  h->open = false;
  return 0;
}

void MemoryFiles::CloseAll() {
  for (Handle& h : handles_) h.open = false;
}

int MemoryFiles::OpenHandles() const {
  int n = 0;
  for (const Handle& h : handles_) n += h.open ? 1 : 0;
  return n;
}

void MemoryFiles::FailAllocationsFrom(int n) {
  // Restarts the count, so n is relative to this call.
  allocations_ = 0;
  fail_allocations_from_ = n;
}

CabContext* MemoryFiles::CreateContext(CabErrorRecord* error) const { return CabCreate(&io_, error); }

// Also false when the context cannot be created, as under an allocation limit.
bool MemoryFiles::CopyCabinet(const std::string& cabinet, CabErrorRecord* error) {
  CabContext* context = CreateContext(error);
  if (context == nullptr) return false;
  const bool ok = CabCopy(context, cabinet.c_str(), "", RecordingNotify, nullptr, this);
  CabDestroy(context);
  return ok;
}

std::string MemoryFiles::Kinds() const {
  std::string kinds;
  // One character per event, a digit for kinds 0 to 9.
  for (const Event& e : events_) kinds += char('0' + int(e.kind));
  return kinds;
}

// Only the memory callbacks are set; it serves decoders, which are created without any files.
const CabIo* MallocIo() {
  static const CabIo io = {nullptr,
                           [](void*, size_t size) { return std::malloc(size); },
                           [](void*, void* block) { std::free(block); },
                           nullptr, nullptr, nullptr, nullptr, nullptr};
  return &io;
}

int DefaultAnswer(CabNotificationKind kind, CabNotification* n) {
  MemoryFiles& files = MemoryFiles::Of(n);
  switch (kind) {
    case CabNotificationKind::CopyFile:
      return files.CreateOutput(std::string("out/") + n->name);
    case CabNotificationKind::CloseFileInfo:
      files.Close(n->handle);
      return 1;
    case CabNotificationKind::NextCabinet:
      // A repeated request carries the error of the cabinet tried before. Answering 0 again would
      // offer the same name, so the run is aborted.
      return n->error == 0 ? 0 : -1;
    default:
      return 0;
  }
}

int RecordingNotify(CabNotificationKind kind, CabNotification* n) {
  MemoryFiles& files = MemoryFiles::Of(n);
  // Recorded before the answer runs, with the strings copied, because an answer may overwrite
  // nextCabinet and cabinetFolder in place.
  files.events_.push_back({kind, *n, Text(n->name), Text(n->previousCabinet), Text(n->previousDisk),
                           Text(n->nextCabinet), Text(n->nextDisk), Text(n->cabinetFolder)});
  return files.answer_(kind, n);
}

}  // namespace cabtest
