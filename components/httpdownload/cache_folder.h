// The private per-user folder that downloads are written to, and new files
// in it. Thread-safe.
#pragma once

#include <cstdio>
#include <string>

namespace kv::httpdownload {

// The cache folder ($XDG_CACHE_HOME, else ~/.cache, then
// "kavari-network/pictures"), made with mode 0700 where missing. Empty when
// it cannot be made or a part of it that is ours is not a directory of this
// user (a symbolic link, another owner).
std::string CacheFolder();

// A new empty file with a generated name in the cache folder, opened for
// writing (mode 0600); its path goes to path. Null on failure.
std::FILE* CreateCacheFile(std::string& path);

}  // namespace kv::httpdownload
