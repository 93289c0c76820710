// The text that names a failed file-system step: "<step> <path>: <reason
// from errno>". Call it right after the failing call, before errno changes.
//
// Thread safety: any thread (errno is per thread).
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace kv::updater {

inline std::string OsError(const char* step, const std::string& path) {
  return std::string(step) + " " + path + ": " + std::strerror(errno);
}

}  // namespace kv::updater
