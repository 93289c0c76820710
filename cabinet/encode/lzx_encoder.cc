#include "cabinet/encode/lzx_encoder.h"

#include <algorithm>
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

// One segment, planned with its E8-translated bytes. Only the trees of its
// first compressed block depend on the segment before (they are coded
// against that one's last trees), so the planner writes every block after
// that one itself, and the folder's encoder writes the rest in order.
class LzxSegmentPlan : public FolderEncoder::SegmentPlan {
 public:
  std::vector<uint8_t> translated;
  std::vector<LzxBlockPlan> blocks;          // up to the first compressed one
  std::vector<std::vector<uint8_t>> frames;  // the data blocks after those
  LzxTrees trees_after;                      // after the last of `frames`
};

// One window (at least eight data blocks): small enough to keep every
// thread busy to the end of a large folder, and large enough that indexing
// the window of history before each segment again costs a few percent of
// the search. With that history the segments' matches reach as far back as
// one stream's would; only the restarted code length estimates and
// repeated offsets cost a little.
size_t SegmentSize(int window_exponent) {
  return std::max<size_t>(size_t(1) << window_exponent, 8 * kFolderBlockSize);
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

  size_t BeginSegments(std::span<const uint8_t> first_block) override {
    translation_size_ = LooksExecutable(first_block) ? kTranslationSize : 0;
    return SegmentSize(window_exponent_);
  }

  std::unique_ptr<SegmentPlan> PlanSegment(std::span<const uint8_t> history,
                                           std::span<const uint8_t> data,
                                           uint64_t position) const override {
    const size_t window = size_t(1) << window_exponent_;
    if (data.empty() || data.size() > SegmentSize(window_exponent_) ||
        position % kFolderBlockSize != 0 || position + data.size() > UINT32_MAX) {
      return nullptr;
    }
    history = history.last(std::min(history.size(), window));
    if (history.size() % kFolderBlockSize != 0) return nullptr;
    // The decoder's window holds translated bytes: so must the history.
    std::vector<uint8_t> bytes(history.begin(), history.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    const uint64_t start = position - history.size();
    for (size_t off = 0; off < bytes.size(); off += kFolderBlockSize) {
      const size_t n = std::min(kFolderBlockSize, bytes.size() - off);
      LzxEncodeE8(bytes.data() + off, uint32_t(n), uint32_t(start + off), translation_size_);
    }
    LzxTokenizer tokenizer(window_exponent_, position == 0);
    tokenizer.AddHistory({bytes.data(), history.size()});
    auto plan = std::make_unique<LzxSegmentPlan>();
    plan->translated.assign(bytes.begin() + long(history.size()), bytes.end());
    // Each block after the first compressed one is written as soon as it
    // is planned, while its symbols are still in the cache.
    std::optional<LzxStreamEncoder> rest;
    for (size_t i = 0; i * kFolderBlockSize < data.size(); ++i) {
      const std::span<const uint8_t> block = Block(plan->translated, i);
      LzxBlockPlan block_plan = tokenizer.Plan(block, true);
      if (rest) {
        rest->WriteBlock(block_plan, block);
        continue;
      }
      if (!block_plan.stored) {
        LzxTrees trees;
        std::memcpy(trees.main, block_plan.main_lengths, sizeof(trees.main));
        std::memcpy(trees.length, block_plan.length_lengths, sizeof(trees.length));
        rest.emplace(window_exponent_, translation_size_);
        rest->ContinueAfter(trees);
      }
      plan->blocks.push_back(std::move(block_plan));
    }
    if (rest) {
      // Completes a short last data block; after a full one there is
      // nothing left to complete.
      rest->Finish();
      plan->frames = rest->TakeFrames();
      plan->trees_after = rest->trees();
    }
    return plan;
  }

  bool EncodeSegment(const SegmentPlan& plan, std::span<const uint8_t> data, bool last,
                     std::vector<std::vector<uint8_t>>* blocks) override {
    const auto& segment = static_cast<const LzxSegmentPlan&>(plan);
    if (segment.translated.size() != data.size()) return false;
    if (!stream_) stream_.emplace(window_exponent_, translation_size_);
    for (size_t i = 0; i < segment.blocks.size(); ++i) {
      // The first compressed block stays compressed: the planner coded
      // the blocks after it against its trees.
      const bool first_compressed = i + 1 == segment.blocks.size() && !segment.frames.empty();
      stream_->WriteBlock(segment.blocks[i], Block(segment.translated, i), !first_compressed);
    }
    if (segment.frames.empty() && last) stream_->Finish();
    std::vector<std::vector<uint8_t>> frames = stream_->TakeFrames();
    if (frames.size() != segment.blocks.size()) return false;
    for (std::vector<uint8_t>& f : frames) blocks->push_back(std::move(f));
    if (!segment.frames.empty()) {
      blocks->insert(blocks->end(), segment.frames.begin(), segment.frames.end());
      stream_->ContinueAfter(segment.trees_after);
    }
    return true;
  }

 private:
  static std::span<const uint8_t> Block(const std::vector<uint8_t>& bytes, size_t i) {
    const size_t off = i * kFolderBlockSize;
    return {bytes.data() + off, std::min(kFolderBlockSize, bytes.size() - off)};
  }

  int window_exponent_;
  uint32_t translation_size_ = 0;
  uint32_t position_ = 0;
  std::optional<LzxStreamEncoder> stream_;
};

}  // namespace

std::unique_ptr<FolderEncoder> MakeLzxEncoder(int window_exponent) {
  return std::make_unique<LzxFolderEncoder>(window_exponent);
}
