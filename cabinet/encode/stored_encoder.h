// The stored method: blocks are written as they are (type word 0).
#pragma once

#include <memory>

#include "cabinet/encode/folder_encoder.h"

// A new stored encoder; the level is unused.
std::unique_ptr<FolderEncoder> MakeStoredEncoder(int level);
