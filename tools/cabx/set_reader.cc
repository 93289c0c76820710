#include "tools/cabx/set_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "cabinet/posix/posix_io.h"
#include "cabinet/stored_name.h"
#include "tools/cabx/async_writer.h"
#include "tools/cabx/read_ahead.h"

namespace cabx {
namespace {

struct RunState {
  SetVisitor* visitor;
  std::string folder;          // with its trailing '/'
  std::string current;         // the cabinet the run is in
  std::string next;            // the next cabinet its header names
  int next_cabinet_error = 0;  // the engine's reason for a next cabinet it could not use
  std::string why;             // a reason given by the visitor or by this reader
  std::set<std::pair<dev_t, ino_t>> files_read;  // every cabinet entered, by file identity
  std::set<std::string> names_read;              // and by name, for files that cannot be told
  AsyncWriter* writer = nullptr;                 // where the files' bytes are being written
};

// Notes `name` as entered; false when the run has entered it before.
bool Remember(RunState* state, const std::string& name) {
  struct stat info;
  const bool known = ::stat((state->folder + name).c_str(), &info) == 0;
  return state->names_read.insert(name).second &&
         (!known || state->files_read.insert({info.st_dev, info.st_ino}).second);
}

// Takes `name` as the next cabinet after state->current: a plain file name
// in the same folder that names no cabinet this run has entered. False with
// state->why set otherwise.
bool Enter(RunState* state, const std::string& name) {
  if (!cab::IsPlainFileName(name)) {
    state->why = "WrongCabinet: " + state->folder + state->current + " names the next cabinet '" +
                 name + "', which is not a plain file name in its folder";
    return false;
  }
  if (!Remember(state, name)) {
    state->why = "WrongCabinet: " + state->folder + state->current + " names the next cabinet '" +
                 name + "', which this run has read already";
    return false;
  }
  return true;
}

int OnNotify(CabNotificationKind kind, CabNotification* n) {
  auto* state = static_cast<RunState*>(n->userData);
  switch (kind) {
    case CabNotificationKind::CabinetInfo:
      state->next = n->nextCabinet;
      return 0;
    case CabNotificationKind::CopyFile:
      return state->visitor->OnFile(*n, &state->why);
    case CabNotificationKind::CloseFileInfo:
      // The file's bytes must be written before the visitor finishes it; a
      // file that could not be written is left to the visitor's clean-up.
      if (!state->writer->Flush(n->handle)) {
        state->why = std::string("cannot write ") + n->name + ": " + std::strerror(errno);
        return 0;
      }
      // 0, not -1: the visitor has closed the handle either way.
      return state->visitor->OnFileDone(*n, &state->why) ? 1 : 0;
    case CabNotificationKind::NextCabinet:
      if (n->error != 0) {
        state->next_cabinet_error = n->error;
        state->current = n->nextCabinet;
        return -1;
      }
      if (n->nextCabinet[0] == 0) {
        state->why = "CabinetNotFound: " + state->folder + state->current +
                     " continues but names no next cabinet";
        return -1;
      }
      if (!Enter(state, n->nextCabinet)) return -1;
      state->current = n->nextCabinet;
      return 0;
    case CabNotificationKind::PartialFile:
    case CabNotificationKind::Enumerate:
      return 0;
  }
  return 0;
}

// What the run's file I/O goes through: cabinets read a megabyte at a
// time, files written on the writing thread and counted on the progress line
// (when there is one).
struct RunFiles {
  ReadAhead reader;
  AsyncWriter writer;
  ProgressLine* progress;
};

// The POSIX table on a run's files: handles are closed once their writes
// are done.
CabIo RunIo(RunFiles* files) {
  CabIo io = *cab::PosixIo();
  io.user = files;
  io.open = [](void* user, const char* name, int flags, int permission) {
    return static_cast<RunFiles*>(user)->reader.Open(name, flags, permission);
  };
  io.read = [](void* user, int handle, void* buffer, unsigned count) {
    return static_cast<RunFiles*>(user)->reader.Read(handle, buffer, count);
  };
  io.seek = [](void* user, int handle, long offset, int origin) {
    return static_cast<RunFiles*>(user)->reader.Seek(handle, offset, origin);
  };
  io.write = [](void* user, int handle, const void* buffer, unsigned count) {
    auto* files = static_cast<RunFiles*>(user);
    const int written = files->writer.Write(handle, buffer, count);
    if (written > 0 && files->progress != nullptr) files->progress->Add(uint64_t(written));
    return written;
  };
  io.close = [](void* user, int handle) {
    auto* files = static_cast<RunFiles*>(user);
    files->reader.Forget(handle);
    return files->writer.Close(handle);
  };
  return io;
}

}  // namespace

bool ReadCabinetSet(const std::string& path, SetVisitor& visitor, std::string* why, ProgressLine* progress) {
  RunState state;
  state.visitor = &visitor;
  size_t slash = path.rfind('/');
  state.folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  Remember(&state, name);  // the first cabinet may have any name

  CabErrorRecord error{};
  RunFiles files{{}, {}, progress};
  state.writer = &files.writer;
  const CabIo io = RunIo(&files);
  CabContext* context = CabCreate(&io, &error);
  if (context == nullptr) {
    *why = "OutOfMemory";
    return false;
  }
  bool ok = true;
  // One run per cabinet: a run that moves into the next cabinet finishes the
  // files continued there, and the next run takes that cabinet's own files.
  while (ok) {
    state.current = name;
    state.next.clear();
    if (!CabCopy(context, name.c_str(), state.folder.c_str(), OnNotify, nullptr, &state)) {
      if (!state.why.empty()) {
        *why = state.why;
      } else {
        int code = state.next_cabinet_error != 0 ? state.next_cabinet_error : error.errorCode;
        *why = std::string(CabErrorName(code)) + " in " + state.folder + state.current;
      }
      ok = false;
    } else if (state.current != name) {
      name = state.current;  // entered during the run: its own files are next
    } else if (!state.next.empty()) {
      if (!Enter(&state, state.next)) {
        *why = state.why;
        ok = false;
      }
      name = state.next;
    } else {
      break;
    }
  }
  CabDestroy(context);
  return ok;
}


namespace {

// Adds up the files' sizes and writes none of them.
class SizeCounter final : public SetVisitor {
 public:
  int OnFile(const CabNotification& file, std::string*) override {
    total_ += file.size;
    return 0;
  }
  bool OnFileDone(const CabNotification&, std::string*) override { return true; }
  uint64_t total() const { return total_; }

 private:
  uint64_t total_ = 0;
};

}  // namespace

uint64_t SetContentSize(const std::string& path) {
  SizeCounter counter;
  std::string why;
  return ReadCabinetSet(path, counter, &why) ? counter.total() : 0;
}

}  // namespace cabx
