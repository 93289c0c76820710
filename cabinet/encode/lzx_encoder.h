// The LZX method of `cabx create -m lzx:N` (type word 3 with the window
// exponent N, 15 to 21, in bits 8 to 12).
//
// One LZX block per data block, of the cheapest type; E8 call translation
// is switched on when the folder's first bytes look like an executable
// ("MZ" or an ELF header).
#pragma once

#include <memory>

#include "cabinet/encode/folder_encoder.h"

// A new LZX encoder with a window of 2^window_exponent bytes (15 to 21).
std::unique_ptr<FolderEncoder> MakeLzxEncoder(int window_exponent);
