// kvhost, the reference host: loads the add-on by path, as a host
// application does, and runs one subcommand against it.
//
//   kvhost [--addon DIR] COMMAND [ARGS...] [--addon DIR]
//   kvhost COMMAND --help     that command's usage
//   kvhost --version
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/addon_library.h"
#include "host/commands.h"

namespace {

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: kvhost [--addon DIR] COMMAND [ARGS...]\n"
                    "       kvhost --version\n"
                    "  --addon DIR   the folder of DEZERUON.dll (default: addon/ or lib/kavari-network/ beside bin/)\n"
                    "commands:\n");
  for (const kv::host::Command& command : kv::host::kCommands) std::fprintf(out, "  %s\n", command.usage);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The build tree's layout, then the installed one (KV_INSTALLED_ADDON_DIR, from the build).
  std::string folder = kv::host::DefaultAddonFolder({"addon", KV_INSTALLED_ADDON_DIR});
  // --addon DIR may stand before or after the command.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--addon") continue;
    if (i + 1 == args.size()) {
      PrintUsage(stderr);
      return 2;
    }
    folder = args[i + 1];
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    --i;
  }
  if (!args.empty() && args[0] == "--help") {
    PrintUsage(stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::printf("kvhost %s\n", KV_VERSION_TEXT);  // the build's product version
    return 0;
  }
  if (args.empty() || args[0].starts_with("--")) {
    PrintUsage(stderr);
    return 2;
  }
  for (const kv::host::Command& command : kv::host::kCommands) {
    if (args[0] != command.name) continue;
    const std::vector<std::string> command_args(args.begin() + 1, args.end());
    if (std::find(command_args.begin(), command_args.end(), "--help") != command_args.end()) {
      std::printf("usage: kvhost [--addon DIR] %s\n", command.usage);
      return 0;
    }
    std::string error;
    auto addon = kv::host::AddonLibrary::Load(folder, &error);
    if (!addon) {
      std::fprintf(stderr, "kvhost: %s\n", error.c_str());
      return 1;
    }
    return command.run(*addon, command_args);
  }
  std::fprintf(stderr, "kvhost: unknown command '%s'\n", args[0].c_str());
  PrintUsage(stderr);
  return 2;
}
