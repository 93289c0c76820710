/*
 * Copies each block to the output unchanged; no state is carried between blocks, so an empty block
 * gives an empty output.
 */
#include "cabinet/encode/stored_encoder.h"

namespace {

class StoredEncoder final : public FolderEncoder {
 public:
  uint16_t TypeCompress() const override { return 0; }
  bool EncodeBlock(std::span<const uint8_t> block, bool, std::vector<uint8_t>* out) override {
    out->assign(block.begin(), block.end());
    return true;
  }
};

}  // namespace

std::unique_ptr<FolderEncoder> MakeStoredEncoder(int) { return std::make_unique<StoredEncoder>(); }
