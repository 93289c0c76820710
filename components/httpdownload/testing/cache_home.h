// A temporary cache home for download tests: a fresh folder that downloads
// land in (through XDG_CACHE_HOME), removed again after the test, and a
// reader for the files they leave. Sets process-wide environment: use from
// the test's main thread.
#pragma once

#include <string>

namespace kv::testing {

// Makes a fresh folder /tmp/<prefix>XXXXXX and makes it this process's cache
// home (XDG_CACHE_HOME); returns its path, empty when it could not be made.
std::string MakeTemporaryCacheHome(const std::string& prefix);

// Removes `folder` with everything in it; false when that failed.
bool RemoveFolder(const std::string& folder);

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

}  // namespace kv::testing
