// ItemTexts: the texts of many items, stored once each in large chunks that
// are freed together, and the compact record form in which an item's seven
// texts are kept: seven varint lengths, then each non-empty text followed by
// a zero byte.
//
// A stored record never moves, so views of its texts stay valid for the
// life of the store. Not thread-safe: the owner guards it.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "addon/model/content_item.h"

namespace item_texts {

// Bytes the record of the item takes.
size_t RecordSize(const ContentItem& item);
// Writes the record of the item at out (RecordSize(item) bytes).
void WriteRecord(const ContentItem& item, char* out);
// The item whose record starts at record; empty texts view a static "".
ContentItem ReadRecord(const char* record);
// The title and the start text alone, the item's sort texts.
void ReadSortTexts(const char* record, std::string_view* title, std::string_view* start);
// The locator alone.
std::string_view ReadLocator(const char* record);

}  // namespace item_texts

class ItemTexts {
 public:
  ItemTexts() = default;
  ItemTexts(ItemTexts&&) noexcept = default;
  ItemTexts& operator=(ItemTexts&&) noexcept = default;

  // Stores the record of the item and returns where it starts. May throw
  // std::bad_alloc; nothing is stored then.
  const char* Store(const ContentItem& item);

 private:
  static constexpr size_t kChunkSize = size_t{64} << 10;

  std::vector<std::unique_ptr<char[]>> chunks_;
  char* free_ = nullptr;  // the unused end of the last chunk of kChunkSize
  size_t free_size_ = 0;
};
