#include "cabinet/encode/lzx_encoder.h"

#include <cstring>
#include <optional>

#include "cabinet/encode/lzx_stream_encoder.h"

namespace {

// The E8 translation size announced for executables.
constexpr uint32_t kTranslationSize = 12000000;

bool LooksExecutable(std::span<const uint8_t> block) {
  return (block.size() >= 2 && block[0] == 'M' && block[1] == 'Z') ||
         (block.size() >= 4 && std::memcmp(block.data(), "\x7F" "ELF", 4) == 0);
}

class LzxFolderEncoder : public FolderEncoder {
 public:
  explicit LzxFolderEncoder(int window_exponent) : window_exponent_(window_exponent) {}

  uint16_t TypeCompress() const override { return uint16_t(3 | window_exponent_ << 8); }

  bool EncodeBlock(std::span<const uint8_t> block, bool last, std::vector<uint8_t>* out) override {
    if (block.empty() || block.size() > kFolderBlockSize) return false;
    if (!stream_) {
      translation_size_ = LooksExecutable(block) ? kTranslationSize : 0;
      stream_.emplace(window_exponent_, translation_size_);
    }
    std::vector<uint8_t> frame(block.begin(), block.end());
    LzxEncodeE8(frame.data(), uint32_t(frame.size()), position_, translation_size_);
    position_ += uint32_t(frame.size());
    stream_->AddBlock(frame);
    if (last || frame.size() < kFolderBlockSize) stream_->Finish();
    std::vector<std::vector<uint8_t>> frames = stream_->TakeFrames();
    if (frames.size() != 1) return false;
    *out = std::move(frames.front());
    return true;
  }

 private:
  int window_exponent_;
  uint32_t translation_size_ = 0;
  uint32_t position_ = 0;
  std::optional<LzxStreamEncoder> stream_;
};

}  // namespace

std::unique_ptr<FolderEncoder> MakeLzxEncoder(int window_exponent) {
  return std::make_unique<LzxFolderEncoder>(window_exponent);
}
