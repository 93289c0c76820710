// Printing a catalog: as text for people, or as one JSON object
//   {"servers": [{"name": ..., "video": [...], "music": [...], "picture": [...]}]}
// whose items have the keys title, url, channel, start, end (ISO text or
// null) and supplement.
#pragma once

#include <string>
#include <vector>

#include "host/catalog.h"

namespace kv::host {

std::string CatalogText(const std::vector<CatalogServer>& servers);
std::string CatalogJson(const std::vector<CatalogServer>& servers);
// text as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace kv::host
