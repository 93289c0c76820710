// Codes one folder with a FolderEncoder and hands its compressed data
// blocks, in folder order, to a sink: in segments planned on a pool of
// threads when the method can (FolderEncoder::BeginSegments), block by
// block otherwise. The output depends only on the method and the data,
// never on the number of threads.
//
// At most 2 * threads + 1 segments are held at once. Not thread-safe: one
// caller feeds the pipeline; the sink runs on the caller's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "cabinet/encode/folder_encoder.h"

class SegmentPipeline {
 public:
  // Takes one compressed block and its uncompressed size; false stops the run.
  using Sink = std::function<bool(std::span<const uint8_t> packed, size_t uncompressed)>;

  // `encoder` (which must outlive the pipeline) codes a folder of `total`
  // bytes; threads >= 1 (1 plans on the caller's thread).
  SegmentPipeline(FolderEncoder& encoder, int threads, uint64_t total, Sink sink);
  ~SegmentPipeline();
  SegmentPipeline(const SegmentPipeline&) = delete;
  SegmentPipeline& operator=(const SegmentPipeline&) = delete;

  // Adds the folder's next bytes. False when coding or the sink failed, or
  // on more bytes than `total`.
  bool Add(std::span<const uint8_t> data);
  // Codes what is left; true when all `total` bytes went to the sink.
  bool Finish();

 private:
  using Plan = std::unique_ptr<FolderEncoder::SegmentPlan>;
  struct Segment {
    std::shared_ptr<const std::vector<uint8_t>> data;
    uint64_t position;
    std::future<Plan> plan;
  };

  bool Flush(bool at_end);
  bool Submit(std::vector<uint8_t> data);
  bool CompleteOldest();
  void Work();

  FolderEncoder& encoder_;
  int threads_;
  uint64_t total_;
  Sink sink_;
  bool started_ = false;
  bool failed_ = false;
  size_t segment_size_ = 0;  // 0: block by block
  uint64_t added_ = 0;       // bytes taken by Add
  uint64_t submitted_ = 0;   // bytes handed to a segment or coded
  std::vector<uint8_t> pending_;
  std::shared_ptr<const std::vector<uint8_t>> previous_;  // the last segment's bytes
  std::deque<Segment> in_flight_;
  std::vector<uint8_t> packed_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<Plan()>> tasks_;  // guarded by mutex_
  bool stopping_ = false;                         // guarded by mutex_
  std::vector<std::thread> workers_;
};
