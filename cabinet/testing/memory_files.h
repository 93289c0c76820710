// The engine's seven callbacks over files held in memory, and a recorder of
// notifications, for tests and fuzzing.
//
// The callbacks carry no user data, so the files are process-wide; use from
// one thread. Reset() before each case.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"

namespace cabtest {

// Forgets every file, handle, failure setting and recorded notification.
void Reset();

// Makes (or replaces) the file `name`.
void AddFile(const std::string& name, std::vector<uint8_t> bytes);

// The bytes of `name`, empty when there is none.
const std::vector<uint8_t>& FileBytes(const std::string& name);

// Opens `name` for writing (created empty); the handle for a CopyFile answer.
int CreateOutput(const std::string& name);

// Opens an existing file for reading; -1 when there is none.
int OpenForReading(const std::string& name);

// Closes every handle.
void CloseAll();

// Handles opened and not yet closed.
int OpenHandles();

// From the n-th allocation on (0 = the first), every allocation fails; -1 never.
void FailAllocationsFrom(int n);

// Outputs only count what is written to them (for fuzzing, where a small
// input can ask for very large files).
void DiscardOutputs(bool discard);

// Writes to outputs fail after `bytes` bytes in all; -1 never.
void FailWritesAfter(long bytes);

// A context on the memory callbacks.
CabContext* CreateMemoryContext(CabErrorRecord* error);

// CabCopy of the memory file `cabinet` on a context of its own, notifying
// RecordingNotify; the context is destroyed again. False, with *error set,
// when the context cannot be made or the copy fails.
bool CopyCabinet(const std::string& cabinet, CabErrorRecord* error);

// A notification as the recorder saw it, texts copied.
struct Event {
  CabNotificationKind kind;
  CabNotification n;
  std::string text1, text2, text3;
};

// The notify callback of the recorder: records, then answers with the
// current answer function (by default: CopyFile opens an output named as the
// file, NextCabinet answers 0 on the first request and -1 on a repeated one,
// everything else 0).
int RecordingNotify(CabNotificationKind kind, CabNotification* n);

using AnswerFn = std::function<int(CabNotificationKind, CabNotification*)>;
void SetAnswer(AnswerFn answer);
int DefaultAnswer(CabNotificationKind kind, CabNotification* n);

const std::vector<Event>& Events();

// The kinds recorded, as a string of digits ("0522353").
std::string Kinds();

}  // namespace cabtest
