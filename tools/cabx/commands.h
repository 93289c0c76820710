// The cabx commands. Each takes its arguments after the command word and
// returns the exit status: 0 success, 1 failure (one line on stderr), 2 usage.
#pragma once

#include <string>
#include <vector>

namespace cabx {

using Args = std::vector<std::string>;

int ListCommand(const Args& args);
int TestCommand(const Args& args);
int ExtractCommand(const Args& args);
int CreateCommand(const Args& args);

// Prints the usage text to stderr; returns 2.
int Usage();

}  // namespace cabx
