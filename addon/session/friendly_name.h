// The display name of a new server: its friendly name with the product name
// of a known server program moved to the end.
#pragma once

#include <string>
#include <string_view>

// The first row of FriendlyNamePrefixTable with which the name begins is cut
// from the front and appended after " - "; other names stay unchanged.
std::string MakeDisplayName(std::string_view friendly_name);
