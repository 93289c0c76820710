/*
 * Stages items as views and packs the texts it must keep one after the other into reusable 16 KiB
 * chunks.
 */
#include "addon/model/content_batch.h"

#include <cstring>

void ContentBatch::Add(Genre genre, const ContentItem& item) {
  items_.push_back({genre, item});
  text_bytes_ += item.TextBytes();
}

std::string_view ContentBatch::Keep(std::string_view text) {
  if (text.empty()) return {};
  char* out;
  // A text over 4 KiB gets a block of its own, so moving on to the next chunk leaves less than 4
  // KiB unused in the last.
  if (text.size() > kChunkSize / 4) {
    large_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
    out = large_.back().get();
  } else {
    if (chunks_.empty() || used_ + text.size() > kChunkSize) {
      const size_t next = chunks_.empty() ? 0 : chunk_ + 1;
      if (next == chunks_.size()) chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
      chunk_ = next;
      used_ = 0;
    }
    out = chunks_[chunk_].get() + used_;
    used_ += text.size();
  }
  std::memcpy(out, text.data(), text.size());
  return {out, text.size()};
}

void ContentBatch::Clear() {
  items_.clear();
  text_bytes_ = 0;
  chunk_ = 0;
  used_ = 0;
  large_.clear();
}
