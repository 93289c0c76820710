// kvhost, the reference host: loads the add-on by path, as a host
// application does, and runs one subcommand against it.
//
//   kvhost [--addon DIR] COMMAND [ARGS...]
#include <cstdio>
#include <string>
#include <vector>

#include "host/addon_library.h"
#include "host/commands.h"

namespace {

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: kvhost [--addon DIR] COMMAND [ARGS...]\n"
                    "  --addon DIR   the folder of DEZERUON.dll (default: addon/ beside bin/)\n"
                    "commands:\n");
  for (const kv::host::Command& command : kv::host::kCommands) std::fprintf(out, "  %s\n", command.usage);
}

}  // namespace

// Returns 2 for usage errors, 1 when the add-on cannot be loaded, and otherwise the subcommand's
// own status.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string folder = kv::host::DefaultAddonFolder();
  size_t next = 0;
  // Options count only before the command; later ones are left to the subcommand. An --addon
  // without a folder falls to the usage error, and a repeated one overrides the earlier.
  while (next < args.size() && args[next].starts_with("--")) {
    if (args[next] == "--addon" && next + 1 < args.size()) {
      folder = args[next + 1];
      next += 2;
    } else if (args[next] == "--help") {
      PrintUsage(stdout);
      return 0;
    } else {
      PrintUsage(stderr);
      return 2;
    }
  }
  if (next == args.size()) {
    PrintUsage(stderr);
    return 2;
  }
  for (const kv::host::Command& command : kv::host::kCommands) {
    // The add-on is loaded only after the name matches, so a mistyped command needs no library.
    if (args[next] != command.name) continue;
    std::string error;
    auto addon = kv::host::AddonLibrary::Load(folder, &error);
    if (!addon) {
      std::fprintf(stderr, "kvhost: %s\n", error.c_str());
      return 1;
    }
    // For --addon d list --json, next is 2 and the subcommand gets only --json.
    return command.run(*addon, std::vector<std::string>(args.begin() + static_cast<long>(next) + 1, args.end()));
  }
  std::fprintf(stderr, "kvhost: unknown command '%s'\n", args[next].c_str());
  PrintUsage(stderr);
  return 2;
}
