/*
 * Turns a friendly name into a display name by a case-sensitive prefix search over a fixed table.
 */
#include "addon/session/friendly_name.h"

#include <array>

namespace {

// FriendlyNamePrefixTable, tried in this order; note the trailing blanks.
constexpr std::array<std::string_view, 6> FriendlyNamePrefixTable = {
    "Halden Media Server - ", "Lirrup Music Server on ", "Omnivell Server - ",
    "Storaxe Server ",        "Pallomedia Server - ",    "Zentro Media Server ",
};

}  // namespace

std::string MakeDisplayName(std::string_view friendly_name) {
  for (std::string_view prefix : FriendlyNamePrefixTable) {
    // "Storaxe Server Attic" becomes "Attic - Storaxe Server ", with the row's trailing blank kept
    // at the end.
    if (friendly_name.starts_with(prefix)) {
      std::string name(friendly_name.substr(prefix.size()));
      name += " - ";
      name += prefix;
      return name;
    }
  }
  return std::string(friendly_name);
}
