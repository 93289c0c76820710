// CabCopy over a cabinet with one LZX or Quantum folder whose data blocks are
// arbitrary: the first byte picks the method and window, each block is
// introduced by its compressed size (2 bytes) and cbUncomp (2 bytes); one
// file spans the folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/testing/cab_builder.h"
#include "cabinet/testing/memory_files.h"

namespace {

int Answer(CabNotificationKind kind, CabNotification* n) {
  switch (kind) {
    case CabNotificationKind::CopyFile:
      return cabtest::MemoryFiles::Of(n).CreateOutput("out");
    case CabNotificationKind::CloseFileInfo:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool lzx = data[0] & 1;
  const int exponent = lzx ? 15 + (data[0] >> 1) % 7 : 10 + (data[0] >> 1) % 12;
  cabtest::FolderLayout folder;
  folder.type = uint16_t((lzx ? 3 : 2) | exponent << 8);
  uint32_t total = 0;
  size_t pos = 1;
  while (pos + 4 <= size && folder.blocks.size() < 64) {
    const size_t length = std::min<size_t>(data[pos] | data[pos + 1] << 8, 32768);
    const uint16_t uncompressed = uint16_t(1 + (data[pos + 2] | data[pos + 3] << 8) % 32768);
    pos += 4;
    const size_t n = std::min(length, size - pos);
    cabtest::BlockLayout block;
    block.data.assign(data + pos, data + pos + n);
    block.uncompressed = uncompressed;
    folder.blocks.push_back(std::move(block));
    total += uncompressed;
    pos += n;
  }
  cabtest::CabLayout layout;
  layout.folders.push_back(std::move(folder));
  layout.files.push_back({"f", total, 0, 0});
  cabtest::MemoryFiles files;
  files.DiscardOutputs(true);
  files.SetAnswer(Answer);
  files.AddFile("a", cabtest::BuildCabinet(layout));
  CabErrorRecord error{};
  files.CopyCabinet("a", &error);
  return 0;
}
