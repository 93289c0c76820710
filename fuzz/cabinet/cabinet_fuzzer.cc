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
      return cabtest::CreateOutput("out");
    case CabNotificationKind::CloseFileInfo:
      return 1;
    case CabNotificationKind::NextCabinet:
      // The set's second cabinet, whatever the header names; give up once it
      // could not be used.
      if (n->error != 0) return -1;
      n->text1[0] = 'b';
      n->text1[1] = 0;
      return 0;
    default:
      return 0;
  }
}

void Run(const char* name) {
  CabErrorRecord error{};
  CabContext* context = cabtest::CreateMemoryContext(&error);
  if (context == nullptr) return;
  CabCopy(context, name, "", 0, cabtest::RecordingNotify, nullptr, nullptr);
  // A second run on the same context must work after any failure.
  CabCopy(context, name, "", 0, cabtest::RecordingNotify, nullptr, nullptr);
  CabDestroy(context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cabtest::Reset();
  cabtest::DiscardOutputs(true);
  cabtest::SetAnswer(Answer);
  cabtest::AddFile("a", std::vector<uint8_t>(data, data + size));
  Run("a");

  if (size >= 2) {
    size_t split = 2 + (size_t(data[0]) | size_t(data[1]) << 8) % (size - 1);
    cabtest::Reset();
    cabtest::DiscardOutputs(true);
    cabtest::SetAnswer(Answer);
    cabtest::AddFile("a", std::vector<uint8_t>(data + 2, data + split));
    cabtest::AddFile("b", std::vector<uint8_t>(data + split, data + size));
    Run("a");
  }
  return 0;
}
