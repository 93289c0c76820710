// The engine's seven callbacks over the POSIX low-level file functions.
//
// Thread-safe as the functions they forward to.
#pragma once

#include "cabinet/cabinet.h"

namespace cabx {

// Creates an engine context on the POSIX callbacks; null on failure (the
// reason is in *error).
CabContext* CreatePosixContext(CabErrorRecord* error);

int PosixOpen(const char* name, int flags, int permission);
int PosixClose(int handle);

}  // namespace cabx
