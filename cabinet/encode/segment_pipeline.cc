/*
 * Cuts the incoming bytes into segments and turns each into a task that plans it, then encodes the
 * plans strictly in the order of submission. Only PlanSegment runs on the workers; EncodeSegment
 * stays with the caller, who waits on each segment's future. Add is called as data arrives and
 * Finish once at the end, which drains in_flight_.
 */
#include "cabinet/encode/segment_pipeline.h"

#include <algorithm>
#include <utility>

SegmentPipeline::SegmentPipeline(FolderEncoder& encoder, int threads, uint64_t total, Sink sink)
    : encoder_(encoder), threads_(std::max(1, threads)), total_(total), sink_(std::move(sink)) {}

// Queued tasks are dropped, while those already running are waited for, because they use encoder_.
SegmentPipeline::~SegmentPipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void SegmentPipeline::Work() {
  for (;;) {
    std::packaged_task<Plan()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Run without the lock, so that other workers can take tasks and the caller can queue more
    // meanwhile.
    task();
  }
}

bool SegmentPipeline::Add(std::span<const uint8_t> data) {
  // added_ never exceeds total_, so the subtraction cannot wrap: with 90 of 100 bytes added, 11
  // more are refused.
  if (failed_ || data.size() > total_ - added_) return false;
  added_ += data.size();
  pending_.insert(pending_.end(), data.begin(), data.end());
  failed_ = !Flush(false);
  return !failed_;
}

bool SegmentPipeline::Finish() {
  if (failed_ || added_ != total_ || !Flush(true)) return false;
  while (!in_flight_.empty()) {
    if (!CompleteOldest()) return false;
  }
  return submitted_ == total_;
}

bool SegmentPipeline::Flush(bool at_end) {
  if (!started_) {
    // BeginSegments is shown the first block, so nothing starts until that block, or the whole of
    // a shorter folder, is there.
    if (pending_.size() < std::min<uint64_t>(total_, kFolderBlockSize)) return true;
    if (pending_.empty()) return true;  // an empty folder has no blocks
    started_ = true;
    const size_t first = std::min(pending_.size(), kFolderBlockSize);
    segment_size_ = encoder_.BeginSegments({pending_.data(), first});
  }
  const size_t unit = segment_size_ != 0 ? segment_size_ : kFolderBlockSize;
  size_t done = 0;
  // Before the end only whole units go: of 25 bytes with a unit of 10, 20 go and 5 wait.
  while (pending_.size() - done >= unit || (at_end && done < pending_.size())) {
    const size_t n = std::min(unit, pending_.size() - done);
    std::span<const uint8_t> piece(pending_.data() + done, n);
    done += n;
    if (segment_size_ == 0) {
      const bool last = submitted_ + n == total_;
      if (!encoder_.EncodeBlock(piece, last, &packed_) || !sink_(packed_, n)) return false;
      submitted_ += n;
    } else if (!Submit(std::vector<uint8_t>(piece.begin(), piece.end()))) {
      return false;
    }
  }
  pending_.erase(pending_.begin(), pending_.begin() + long(done));
  return true;
}

// Each task shares ownership of its own bytes and of the segment before, its history, so both live
// until the last user is done. The first segment gets an empty history.
bool SegmentPipeline::Submit(std::vector<uint8_t> bytes) {
  auto data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  auto history = previous_ ? previous_ : std::make_shared<const std::vector<uint8_t>>();
  const uint64_t position = submitted_;
  submitted_ += data->size();
  previous_ = data;
  std::packaged_task<Plan()> task([this, data, history, position] {
    return encoder_.PlanSegment(*history, *data, position);
  });
  Segment segment{data, position, task.get_future()};
  if (threads_ == 1) {
    task();
  } else {
    // Threads start with the first queued segment, so block-by-block coding creates none.
    if (workers_.empty()) {
      for (int i = 0; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }
  in_flight_.push_back(std::move(segment));
  // With 4 threads the ninth segment makes the caller finish the oldest, which bounds the memory
  // held.
  while (in_flight_.size() > 2 * size_t(threads_)) {
    if (!CompleteOldest()) return false;
  }
  return true;
}

bool SegmentPipeline::CompleteOldest() {
  Segment segment = std::move(in_flight_.front());
  in_flight_.pop_front();
  Plan plan = segment.plan.get();
  if (!plan) return false;
  const bool last = segment.position + segment.data->size() == total_;
  std::vector<std::vector<uint8_t>> blocks;
  if (!encoder_.EncodeSegment(*plan, *segment.data, last, &blocks)) return false;
  const size_t size = segment.data->size();
  // The count must be the size divided by the block size, rounded up; only the last block may be
  // shorter.
  if (blocks.size() != (size + kFolderBlockSize - 1) / kFolderBlockSize) return false;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (!sink_(blocks[i], std::min(kFolderBlockSize, size - i * kFolderBlockSize))) return false;
  }
  return true;
}
