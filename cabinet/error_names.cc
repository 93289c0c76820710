/*
 * Turns an error code into a constant name for messages, using the code as the index into a table.
 */
#include "cabinet/cabinet.h"

const char* CabErrorName(int errorCode) {
  static constexpr const char* kNames[] = {
      "None",           "CabinetNotFound",  "NotACabinet",      "UnknownVersion",
      "CorruptCabinet", "OutOfMemory",      "BadCompressionType", "DecompressFailed",
      "TargetFileFailed", "ReserveMismatch", "WrongCabinet",     "UserAbort",
  };
  // Negative codes and codes from 12 up have no entry.
  if (errorCode < 0 || errorCode >= int(sizeof(kNames) / sizeof(kNames[0]))) return "Unknown";
  return kNames[errorCode];
}
