// cabx: list, test, extract and create cabinets.
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/cabx/commands.h"

int main(int argc, char** argv) {
  if (argc < 2) return cabx::Usage();
  std::string_view command = argv[1];
  if (command == "--version") {
    std::printf("cabx %s\n", KV_VERSION_TEXT);  // the build's product version
    return 0;
  }
  // Skips the program name and the command word; with no further arguments the range is empty, and
  // the command itself decides whether that is an error.
  cabx::Args args(argv + 2, argv + argc);
  if (command == "list") return cabx::ListCommand(args);
  if (command == "test") return cabx::TestCommand(args);
  if (command == "extract") return cabx::ExtractCommand(args);
  if (command == "create") return cabx::CreateCommand(args);
  // An unknown command exits with status 2.
  return cabx::Usage();
}
