/*
 * Plays the file system and allocator for the cabinet engine. Files are byte vectors in a map, and
 * a handle is an index into a list that holds a name and a position. The callbacks and the
 * test-side functions share one process-wide state, so failure settings take effect from the next
 * callback on. A copy run notifies the recorder, whose answer function opens the outputs that the
 * write callback then fills.
 */
#include "cabinet/testing/memory_files.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace cabtest {
namespace {

struct Handle {
  std::string name;
  size_t position = 0;
  bool open = false;
};

struct State {
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<Handle> handles;
  int allocations = 0;
  int fail_allocations_from = -1;
  long write_budget = -1;
  bool discard_outputs = false;
  std::vector<Event> events;
  AnswerFn answer = DefaultAnswer;
};

// Never destroyed, so it stays usable while other static objects are torn down.
State& S() {
  static State* state = new State;
  return *state;
}

constexpr int kFirstHandle = 3;

// Handle 3 is index 0. The result points into the handle vector and is stale once NewHandle has
// added another.
Handle* Find(int handle) {
  size_t i = size_t(handle - kFirstHandle);
  if (handle < kFirstHandle || i >= S().handles.size() || !S().handles[i].open) return nullptr;
  return &S().handles[i];
}

// Slots are not reused before Reset(), so a closed handle stays invalid instead of naming a newer
// file.
int NewHandle(const std::string& name) {
  S().handles.push_back({name, 0, true});
  return int(S().handles.size()) - 1 + kFirstHandle;
}

void* Alloc(size_t size) {
  // Calls are counted only while a limit is set. With a limit of 2, calls 0 and 1 succeed and
  // every later one returns null.
  if (S().fail_allocations_from >= 0 && S().allocations++ >= S().fail_allocations_from) return nullptr;
  return std::malloc(size);
}
void Free(void* block) { std::free(block); }

int Open(const char* name, int, int) {
  if (S().files.count(name) == 0) return -1;
  return NewHandle(name);
}

int Read(int handle, void* buffer, unsigned count) {
  Handle* h = Find(handle);
  if (h == nullptr) return -1;
  const std::vector<uint8_t>& bytes = S().files[h->name];
  // Seek may have moved past the end; that reads as end of file.
  if (h->position >= bytes.size()) return 0;
  size_t n = std::min<size_t>(count, bytes.size() - h->position);
  std::memcpy(buffer, bytes.data() + h->position, n);
  h->position += n;
  return int(n);
}

int Write(int handle, const void* buffer, unsigned count) {
  Handle* h = Find(handle);
  if (h == nullptr) return -1;
  if (S().write_budget >= 0) {
    // The failure shows as a short count: with 10 bytes left, writes of 8 and 5 return 8 and 2,
    // and later ones 0. Clamping also keeps the budget from falling to -1, which would lift the
    // limit.
    if (long(count) > S().write_budget) count = unsigned(S().write_budget);
    S().write_budget -= long(count);
  }
  if (S().discard_outputs) {
    // The position still moves, so seeks relative to it work although the file stays empty.
    h->position += count;
    return int(count);
  }
  std::vector<uint8_t>& bytes = S().files[h->name];
  // A gap left by seeking past the end is filled with zeros.
  if (bytes.size() < h->position + count) bytes.resize(h->position + count);
  std::memcpy(bytes.data() + h->position, buffer, count);
  h->position += count;
  return int(count);
}

int Close(int handle) {
  Handle* h = Find(handle);
  if (h == nullptr) return -1;
  h->open = false;
  return 0;
}

long Seek(int handle, long offset, int origin) {
  Handle* h = Find(handle);
  if (h == nullptr) return -1;
  // An origin other than kCabSeekCurrent counts from the start of the file.
  long base = origin == kCabSeekCurrent ? long(h->position) : 0;
  if (base + offset < 0) return -1;
  h->position = size_t(base + offset);
  return long(h->position);
}

}  // namespace

// References obtained from FileBytes() no longer hold after this, and handle numbers start again
// at 3.
void Reset() {
  State& s = S();
  s.files.clear();
  s.handles.clear();
  s.allocations = 0;
  s.fail_allocations_from = -1;
  s.write_budget = -1;
  s.discard_outputs = false;
  s.events.clear();
  s.answer = DefaultAnswer;
}

void AddFile(const std::string& name, std::vector<uint8_t> bytes) { S().files[name] = std::move(bytes); }

const std::vector<uint8_t>& FileBytes(const std::string& name) {
  static const std::vector<uint8_t> kNone;
  // find, unlike operator[], does not create the file that is asked for.
  auto it = S().files.find(name);
  return it == S().files.end() ? kNone : it->second;
}

int CreateOutput(const std::string& name) {
  // Creates the entry when missing and empties it otherwise, so a second output of the same name
  // replaces the first.
  S().files[name].clear();
  return NewHandle(name);
}

int OpenForReading(const std::string& name) { return Open(name.c_str(), 0, 0); }

void CloseAll() {
  for (Handle& h : S().handles) h.open = false;
}

int OpenHandles() {
  int n = 0;
  for (const Handle& h : S().handles) n += h.open ? 1 : 0;
  return n;
}

void FailAllocationsFrom(int n) {
  // Counting restarts here, so n is relative to this call.
  S().allocations = 0;
  S().fail_allocations_from = n;
}

void DiscardOutputs(bool discard) { S().discard_outputs = discard; }

void FailWritesAfter(long bytes) { S().write_budget = bytes; }

CabContext* CreateMemoryContext(CabErrorRecord* error) {
  return CabCreate(Alloc, Free, Open, Read, Write, Close, Seek, 1, error);
}

bool CopyCabinet(const std::string& cabinet, CabErrorRecord* error) {
  CabContext* context = CreateMemoryContext(error);
  if (context == nullptr) return false;
  const bool ok = CabCopy(context, cabinet.c_str(), "", 0, RecordingNotify, nullptr, nullptr);
  CabDestroy(context);
  return ok;
}

int DefaultAnswer(CabNotificationKind kind, CabNotification* n) {
  switch (kind) {
    case CabNotificationKind::CopyFile:
      return CreateOutput(std::string("out/") + n->text1);
    case CabNotificationKind::CloseFileInfo:
      // This is the handle that the CopyFile answer opened.
      Close(n->handle);
      return 1;
    case CabNotificationKind::NextCabinet:
      // A nonzero error marks a repeated request; answering 0 again could go on without end.
      return n->error == 0 ? 0 : -1;
    default:
      return 0;
  }
}

int RecordingNotify(CabNotificationKind kind, CabNotification* n) {
  // Recorded before answering, so the event shows the notification as it arrived. The copied n
  // still holds the original text pointers; read the event's own strings later.
  S().events.push_back({kind, *n, n->text1 ? n->text1 : "", n->text2 ? n->text2 : "",
                        n->text3 ? n->text3 : ""});
  return S().answer(kind, n);
}

void SetAnswer(AnswerFn answer) { S().answer = std::move(answer); }

const std::vector<Event>& Events() { return S().events; }

std::string Kinds() {
  std::string kinds;
  // One character per event, a digit for kinds 0 to 9.
  for (const Event& e : S().events) kinds += char('0' + int(e.kind));
  return kinds;
}

}  // namespace cabtest
