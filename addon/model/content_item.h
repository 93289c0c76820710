// ContentItem: one entry of a server's genre list, as views of its texts.
//
// An item read from a list (ContentList::At, MediaServerEntry::ReadItem)
// views texts that the list owns: each is zero-terminated (data()[size()] is
// 0, also for an empty text) and stays valid as long as the list's texts do
// (see MediaServerEntry). An item handed to a list for filing views texts of
// the caller's, which the list copies; they need only live for the call.
// A text the server did not provide is empty, never missing.
#pragma once

#include <cstdint>
#include <string_view>

class MediaServerEntry;

struct ContentItem {
  MediaServerEntry* server = nullptr;  // the owning entry; not owned
  std::string_view title;
  std::string_view objectId;
  std::string_view resourceUrl;
  std::string_view supplementInfo;
  std::string_view channelNr;
  std::string_view scheduledStart;
  std::string_view scheduledEnd;

  // The bytes of the seven texts (what a listing run's bounds count).
  uint64_t TextBytes() const {
    return title.size() + objectId.size() + resourceUrl.size() + supplementInfo.size() + channelNr.size() +
           scheduledStart.size() + scheduledEnd.size();
  }
};
