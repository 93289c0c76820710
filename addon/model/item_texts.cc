#include "addon/model/item_texts.h"

#include <cstdint>
#include <cstring>

namespace item_texts {
namespace {

constexpr int kTexts = 7;
constexpr int kTitle = 0;
constexpr int kLocator = 2;
constexpr int kStart = 5;

// The texts in record order.
void Texts(const ContentItem& item, std::string_view (&texts)[kTexts]) {
  texts[0] = item.title;
  texts[1] = item.objectId;
  texts[2] = item.resourceUrl;
  texts[3] = item.supplementInfo;
  texts[4] = item.channelNr;
  texts[5] = item.scheduledStart;
  texts[6] = item.scheduledEnd;
}

size_t VarintSize(uint64_t value) {
  size_t size = 1;
  while (value >= 0x80) value >>= 7, ++size;
  return size;
}

char* WriteVarint(uint64_t value, char* out) {
  while (value >= 0x80) {
    *out++ = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

const char* ReadVarint(const char* in, uint64_t* value) {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*in++);
    v |= uint64_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) break;
  }
  *value = v;
  return in;
}

// Decodes the texts of the record up to and including text `last`.
void Decode(const char* record, int last, std::string_view* texts) {
  uint64_t sizes[kTexts];
  const char* in = record;
  for (uint64_t& size : sizes) in = ReadVarint(in, &size);
  for (int k = 0; k <= last; ++k) {
    if (sizes[k] == 0) {
      texts[k] = std::string_view("", 0);
      continue;
    }
    texts[k] = std::string_view(in, sizes[k]);
    in += sizes[k] + 1;
  }
}

}  // namespace

size_t RecordSize(const ContentItem& item) {
  std::string_view texts[kTexts];
  Texts(item, texts);
  size_t size = 0;
  for (std::string_view text : texts) size += VarintSize(text.size()) + (text.empty() ? 0 : text.size() + 1);
  return size;
}

void WriteRecord(const ContentItem& item, char* out) {
  std::string_view texts[kTexts];
  Texts(item, texts);
  for (std::string_view text : texts) out = WriteVarint(text.size(), out);
  for (std::string_view text : texts) {
    if (text.empty()) continue;
    std::memcpy(out, text.data(), text.size());
    out += text.size();
    *out++ = 0;
  }
}

ContentItem ReadRecord(const char* record) {
  std::string_view texts[kTexts];
  Decode(record, kTexts - 1, texts);
  ContentItem item;
  item.title = texts[0];
  item.objectId = texts[1];
  item.resourceUrl = texts[2];
  item.supplementInfo = texts[3];
  item.channelNr = texts[4];
  item.scheduledStart = texts[5];
  item.scheduledEnd = texts[6];
  return item;
}

void ReadSortTexts(const char* record, std::string_view* title, std::string_view* start) {
  std::string_view texts[kTexts];
  Decode(record, kStart, texts);
  *title = texts[kTitle];
  *start = texts[kStart];
}

std::string_view ReadLocator(const char* record) {
  std::string_view texts[kTexts];
  Decode(record, kLocator, texts);
  return texts[kLocator];
}

}  // namespace item_texts

const char* ItemTexts::Store(const ContentItem& item) {
  const size_t size = item_texts::RecordSize(item);
  char* out;
  if (size > kChunkSize / 4) {
    // A large record gets a chunk of its own; the current chunk stays open.
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    out = chunks_.back().get();  // the open chunk stays open
  } else {
    if (size > free_size_) {
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
      free_ = chunks_.back().get();
      free_size_ = kChunkSize;
    }
    out = free_;
    free_ += size;
    free_size_ -= size;
  }
  item_texts::WriteRecord(item, out);
  return out;
}
