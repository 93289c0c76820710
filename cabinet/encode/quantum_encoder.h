// The Quantum method of `cabx create -m quantum:N` (type word 2 with the
// window exponent N, 10 to 21, in bits 8 to 12).
//
// Each data block is coded by a fresh 16-bit arithmetic coder over models
// that run on across the folder's blocks and mirror the decoder's exactly;
// matches come from hash chains and never cross a block's end.
#pragma once

#include <memory>

#include "cabinet/encode/folder_encoder.h"

// A new Quantum encoder with a window of 2^window_exponent bytes (10 to 21).
std::unique_ptr<FolderEncoder> MakeQuantumEncoder(int window_exponent);
