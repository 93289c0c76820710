#include "cabinet/decoder_table.h"

#include "cabinet/lzx/lzx_decoder.h"
#include "cabinet/mszip/mszip_decoder.h"
#include "cabinet/quantum/quantum_decoder.h"

// Each method's decoder. A decoder added later replaces its nullptr with its
// own table (and includes its header above).
const DecoderOps* FindDecoder(uint16_t method) {
  switch (method) {
    case kMethodMszip:
      return &kMszipDecoder;
    case kMethodQuantum:
      return &kQuantumDecoder;
    case kMethodLzx:
      return &kLzxDecoder;
    default:
      return nullptr;
  }
}
