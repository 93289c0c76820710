// The MSZIP method (type word 1): each block is "CK" and one complete deflate
// stream that may refer back into the previous 32 KiB of the folder.
#pragma once

#include <memory>

#include "cabinet/encode/folder_encoder.h"

// A new MSZIP encoder (zlib's default compression); the level is unused.
std::unique_ptr<FolderEncoder> MakeMszipEncoder(int level);
