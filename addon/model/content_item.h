// ContentItem: one entry of a server's genre list, as the listing files it.
// A text the server did not provide is empty, never missing.
#pragma once

#include <string>

class MediaServerEntry;

struct ContentItem {
  MediaServerEntry* server = nullptr;  // the owning entry; not owned
  std::string title;
  std::string objectId;
  std::string resourceUrl;
  std::string supplementInfo;
  std::string channelNr;
  std::string scheduledStart;
  std::string scheduledEnd;
};
