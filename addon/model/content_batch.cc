#include "addon/model/content_batch.h"

#include "addon/model/item_texts.h"

void ContentBatch::Add(Genre genre, const ContentItem& item) {
  const size_t offset = records_.size();
  items_.reserve(items_.size() + 1);
  records_.resize(offset + item_texts::RecordSize(item));
  item_texts::WriteRecord(item, records_.data() + offset);
  items_.push_back({genre, offset});
  text_bytes_ += item.TextBytes();
}

void ContentBatch::Clear() {
  records_.clear();
  items_.clear();
  text_bytes_ = 0;
}

ContentItem ContentBatch::ItemAt(size_t offset) const { return item_texts::ReadRecord(records_.data() + offset); }
