// The engine's I/O table over the POSIX file functions and malloc, for the
// programs that run the engine on real files.
//
// Thread-safe: the table is constant and its functions are those of the C
// library (its user pointer is unused).
#pragma once

#include "cabinet/cabinet.h"

namespace cab {

// Static; opens with O_CLOEXEC added.
const CabIo* PosixIo();

}  // namespace cab
