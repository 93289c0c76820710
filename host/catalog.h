// The servers of an add-on context with their three lists, copied out of
// the add-on through its exports (so they stay valid after later listing
// runs). Call on the thread that owns the context.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/addon_library.h"

namespace kv::host {

struct CatalogItem {
  std::string title;
  std::string url;
  int32_t channel = 0;
  std::optional<std::string> start;  // ISO text; none when the date is invalid
  std::optional<std::string> end;
  std::string supplement;  // five lines joined by CR LF
};

struct CatalogServer {
  std::string name;
  std::vector<CatalogItem> video;
  std::vector<CatalogItem> music;
  std::vector<CatalogItem> picture;
};

// Every server in list order, each with its video, music and picture items.
std::vector<CatalogServer> ReadCatalog(const AddonLibrary& addon, KvupnpContext* context);

// "YYYY-MM-DDThh:mm:ss" for a valid date-time, nothing for an invalid one.
std::optional<std::string> IsoDateTime(const KvOleDateTime& value);

}  // namespace kv::host
