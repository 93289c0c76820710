// `cabx create -s SIZE`: writes files as a set of cabinets of at most SIZE
// bytes each.
//
// Naming: the first cabinet has the given name; the k-th (k >= 2) has the
// number k put before the name's last extension ("dir/name.cab" gives
// "dir/name2.cab", "dir/name3.cab", ...; a name without an extension gets
// the number at its end). Disk names are "disk 1", "disk 2", ... Every
// cabinet names its neighbours by file name, so the set lives in one folder.
//
// Layout: a data block that does not fit the rest of a cabinet is split,
// its first part (cbUncomp 0) ending that cabinet and its rest starting the
// next; a file whose data crosses the boundary is recorded in both cabinets
// (0xFFFE before, 0xFFFD after, 0xFFFF in a cabinet it runs through). A
// folder that crosses a boundary ends with the last file that crossed, so
// every file that starts in a cabinet starts in a folder of that cabinet and
// each cabinet's own files can be read from that cabinet on. Empty files are
// recorded first, in the first cabinet. Not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cabx/create_input.h"
#include "tools/cabx/progress.h"

namespace cabx {

// The path of the cabinet at `index` (0 for the first) of the set named by
// `first`.
std::string SetCabinetPath(const std::string& first, unsigned index);

// Writes `inputs` (each file read from its path, none larger than one
// folder's 0xFFFF full blocks) as a set starting at
// `first`, with encoders made for `method`, no cabinet larger than
// `max_size` (at most 0xFFFFFFFF; each cabinet must hold its records and
// the rest of a split block, so about 40000 bytes or more). Returns true, or false with a one-line reason in *why (the
// cabinets written so far stay).
// Every block's bytes are counted on `progress` as it is compressed.
bool WriteCabinetSet(const std::string& first, const std::vector<CreateInput>& inputs,
                     const std::string& method, uint64_t max_size, ProgressLine& progress, std::string* why);

}  // namespace cabx
