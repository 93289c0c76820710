// One file that `cabx create` stores: where it is read from and what its
// CFFILE record says. Shared by the one-cabinet writer and the set writer.
#pragma once

#include <cstdint>
#include <string>

#include "cabinet/dos_time.h"

namespace cabx {

struct CreateInput {
  std::string path;    // where the data is read from
  std::string stored;  // the stored name, with backslashes
  uint32_t size;
  cab::DosDateTime stamp;
  uint16_t attributes;
};

}  // namespace cabx
