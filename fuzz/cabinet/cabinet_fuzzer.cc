// CabCopy over arbitrary bytes held in memory: as one cabinet, and split into
// a set of two (the first two bytes choose where the second cabinet starts).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/testing/memory_files.h"

namespace {

int Answer(CabNotificationKind kind, CabNotification* n) {
  switch (kind) {
    case CabNotificationKind::CopyFile:
      return cabtest::MemoryFiles::Of(n).CreateOutput("out");
    case CabNotificationKind::CloseFileInfo:
      return 1;
    case CabNotificationKind::NextCabinet:
      // The set's second cabinet, whatever the header names; give up once it
      // could not be used.
      if (n->error != 0) return -1;
      n->nextCabinet[0] = 'b';
      n->nextCabinet[1] = 0;
      return 0;
    default:
      return 0;
  }
}

void Run(cabtest::MemoryFiles& files, const char* name) {
  CabErrorRecord error{};
  CabContext* context = files.CreateContext(&error);
  if (context == nullptr) return;
  CabCopy(context, name, "", cabtest::RecordingNotify, nullptr, &files);
  // A second run on the same context must work after any failure.
  CabCopy(context, name, "", cabtest::RecordingNotify, nullptr, &files);
  CabDestroy(context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cabtest::MemoryFiles files;
  files.DiscardOutputs(true);
  files.SetAnswer(Answer);
  files.AddFile("a", std::vector<uint8_t>(data, data + size));
  Run(files, "a");

  if (size >= 2) {
    size_t split = 2 + (size_t(data[0]) | size_t(data[1]) << 8) % (size - 1);
    files.Reset();
    files.DiscardOutputs(true);
    files.SetAnswer(Answer);
    files.AddFile("a", std::vector<uint8_t>(data + 2, data + split));
    files.AddFile("b", std::vector<uint8_t>(data + split, data + size));
    Run(files, "a");
  }
  return 0;
}
