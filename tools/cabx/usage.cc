/*
 * Prints the command-line help to standard error and returns 2. The methods shown for create come
 * from EncoderMethods() on each call, so a change to that table appears here without editing the
 * text.
 */
#include <cstdio>
#include <string>

#include "cabinet/encode/folder_encoder.h"
#include "tools/cabx/commands.h"

namespace cabx {

int Usage() {
  std::string methods;
  for (const EncoderMethod& m : EncoderMethods()) {
    if (!methods.empty()) methods += '|';
    methods += m.name;
    // A method with levels 1 to 9 reads name:1..9, one without levels just name.
    if (m.has_level) {
      methods.append(":").append(std::to_string(m.min_level));
      methods.append("..").append(std::to_string(m.max_level));
    }
  }
  std::fprintf(stderr,
               "usage: cabx list CAB\n"
               "       cabx test CAB\n"
               "       cabx extract CAB [-d DIR]\n"
               "       cabx create [-m %s] [-s SIZE] [-j THREADS] CAB FILE...\n"
               "         -s SIZE: a set of cabinets of at most SIZE bytes: CAB, then CAB with\n"
               "         2, 3, ... before its extension (name.cab, name2.cab, ...)\n"
               "         -j THREADS: threads for LZX's search in one cabinet (default: one per\n"
               "         processor); the cabinet is the same for every number\n"
               "       cabx --version\n",
               methods.c_str());
  return 2;
}

}  // namespace cabx
