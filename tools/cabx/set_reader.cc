#include "tools/cabx/set_reader.h"

#include "tools/cabx/posix_io.h"

namespace cabx {
namespace {

struct RunState {
  SetVisitor* visitor;
  std::string folder;        // with its trailing '/'
  std::string current;       // the cabinet the run is in
  std::string next;          // the next cabinet its header names
  int next_cabinet_error = 0;  // the engine's reason for a next cabinet it could not use
  std::string why;           // a reason given by the visitor or by this reader
};

int OnNotify(CabNotificationKind kind, CabNotification* n) {
  auto* state = static_cast<RunState*>(n->userData);
  switch (kind) {
    case CabNotificationKind::CabinetInfo:
      state->next = n->text1;
      return 0;
    case CabNotificationKind::CopyFile:
      return state->visitor->OnFile(*n, &state->why);
    case CabNotificationKind::CloseFileInfo:
      return state->visitor->OnFileDone(*n, &state->why) ? 1 : -1;
    case CabNotificationKind::NextCabinet:
      if (n->error != 0) {
        state->next_cabinet_error = n->error;
        state->current = n->text1;
        return -1;
      }
      if (n->text1[0] == 0) {
        state->why = std::string("CabinetNotFound: ") + state->current +
                     " continues but names no next cabinet";
        return -1;
      }
      state->current = n->text1;
      return 0;
    case CabNotificationKind::PartialFile:
    case CabNotificationKind::Enumerate:
      return 0;
  }
  return 0;
}

}  // namespace

bool ReadCabinetSet(const std::string& path, SetVisitor& visitor, std::string* why) {
  RunState state;
  state.visitor = &visitor;
  size_t slash = path.rfind('/');
  state.folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

  CabErrorRecord error{};
  CabContext* context = CreatePosixContext(&error);
  if (context == nullptr) {
    *why = "OutOfMemory";
    return false;
  }
  bool ok = true;
  // One run per cabinet: a run that moves into the next cabinet finishes the
  // files continued there, and the next run takes that cabinet's own files.
  for (int runs = 0; ok; ++runs) {
    state.current = name;
    state.next.clear();
    if (!CabCopy(context, name.c_str(), state.folder.c_str(), 0, OnNotify, nullptr, &state)) {
      if (!state.why.empty()) {
        *why = state.why;
      } else {
        int code = state.next_cabinet_error != 0 ? state.next_cabinet_error : error.errorCode;
        *why = std::string(CabErrorName(code)) + " in " + state.folder + state.current;
      }
      ok = false;
    } else if (state.current != name) {
      name = state.current;
    } else if (!state.next.empty() && runs < 0xFFFF) {
      name = state.next;
    } else {
      break;
    }
  }
  CabDestroy(context);
  return ok;
}

}  // namespace cabx
