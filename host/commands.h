// The subcommands of kvhost. Each is a function in a file of its own; to add
// one, add its line to KV_HOST_COMMANDS (and its file to CMakeLists.txt).
#pragma once

#include <string>
#include <vector>

#include "host/addon_library.h"

// X(name, function, usage)
#define KV_HOST_COMMANDS(X) \
  X("list", RunList, "list [--wait SECONDS] [--settle SECONDS] [--json] [--timing]   find the servers and print their lists") \
  X("play", RunPlay, "play --server NAME --genre video|music --index N [--null] [--seconds S] [--ff SPEED | --rew SPEED] [--wait SECONDS]   play an item, printing the position") \
  X("picture", RunPicture, "picture --server NAME --index N [--wait SECONDS]   fetch a picture item, print its local path") \
  X("watch", RunWatch, "watch [--json]   print each server found, listing done and server removed until interrupted")

namespace kv::host {

// A subcommand: its arguments after its name; returns the exit status.
using CommandFunction = int (*)(const AddonLibrary& addon, const std::vector<std::string>& args);

#define KV_HOST_DECLARE(name, function, usage) int function(const AddonLibrary& addon, const std::vector<std::string>& args);
KV_HOST_COMMANDS(KV_HOST_DECLARE)
#undef KV_HOST_DECLARE

struct Command {
  const char* name;
  CommandFunction run;
  const char* usage;
};

#define KV_HOST_ENTRY(name, function, usage) Command{name, function, usage},
inline constexpr Command kCommands[] = {KV_HOST_COMMANDS(KV_HOST_ENTRY)};
#undef KV_HOST_ENTRY

}  // namespace kv::host
