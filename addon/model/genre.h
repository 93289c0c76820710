// Genre values as the host passes them, and the test for a valid one.
#pragma once

#include <cstdint>

#include "include/kvupnp.h"

inline bool IsKnownGenre(int32_t genre) { return genre == Video || genre == Picture || genre == Music; }
