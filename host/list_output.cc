/*
 * Builds the whole output as one string, in either form, from an already copied catalog.
 * CatalogText and CatalogJson both walk the servers and, inside each, the kGenres table, so the
 * names and order of the lists are set in one place. Catalog text enters the JSON through
 * JsonString, while the text form folds multi-line supplements with OneLine.
 */
#include "host/list_output.h"

#include <cstdio>

namespace kv::host {
namespace {

// items is a pointer to member, applied as server.*genre.items to pick one of the three lists.
struct Genre {
  const char* name;
  std::vector<CatalogItem> CatalogServer::*items;
};
// The names are also JSON keys, so renaming one changes the format for its readers.
constexpr Genre kGenres[] = {
    {"video", &CatalogServer::video}, {"music", &CatalogServer::music}, {"picture", &CatalogServer::picture}};

// The supplementary lines on one line, separated by " | ".
std::string OneLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a full CR LF pair is replaced; a lone CR or LF is copied.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += " | ";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A missing text gives a bare null, an empty one gives two quotes.
std::string JsonOptional(const std::optional<std::string>& text) { return text ? JsonString(*text) : "null"; }

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
        // escaped instead of copied.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string CatalogText(const std::vector<CatalogServer>& servers) {
  std::string out;
  if (servers.empty()) return "No media server found.\n";
  for (const CatalogServer& server : servers) {
    out += server.name + "\n";
    for (const Genre& genre : kGenres) {
      const auto& items = server.*genre.items;
      out += "  " + std::string(genre.name) + ": " + std::to_string(items.size()) + " items\n";
      for (size_t i = 0; i < items.size(); ++i) {
        const CatalogItem& item = items[i];
        out += "    " + std::to_string(i + 1) + ". " + item.title + "\n";
        out += "       url: " + item.url + "\n";
        out += "       channel: " + std::to_string(item.channel) + ", start: " + item.start.value_or("-") +
               ", end: " + item.end.value_or("-") + "\n";
        out += "       supplement: " + OneLine(item.supplement) + "\n";
      }
    }
  }
  return out;
}

std::string CatalogJson(const std::vector<CatalogServer>& servers) {
  std::string out = "{\"servers\": [";
  for (size_t s = 0; s < servers.size(); ++s) {
    const CatalogServer& server = servers[s];
    out += s == 0 ? "\n  " : ",\n  ";
    out += "{\"name\": " + JsonString(server.name);
    for (const Genre& genre : kGenres) {
      out += ", \"" + std::string(genre.name) + "\": [";
      const auto& items = server.*genre.items;
      for (size_t i = 0; i < items.size(); ++i) {
        const CatalogItem& item = items[i];
        out += i == 0 ? "\n    " : ",\n    ";
        out += "{\"title\": " + JsonString(item.title) + ", \"url\": " + JsonString(item.url) +
               ", \"channel\": " + std::to_string(item.channel) + ", \"start\": " + JsonOptional(item.start) +
               ", \"end\": " + JsonOptional(item.end) + ", \"supplement\": " + JsonString(item.supplement) + "}";
      }
      out += "]";
    }
    out += "}";
  }
  // With no servers the brackets close on the same line, giving {"servers": []}.
  out += servers.empty() ? "]}\n" : "\n]}\n";
  return out;
}

}  // namespace kv::host
