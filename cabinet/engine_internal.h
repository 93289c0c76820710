// The engine context and the steps of an extraction run, shared by the
// engine's source files. Not part of the engine's interface.
#pragma once

#include <cstdint>

#include "cabinet/byte_order.h"
#include "cabinet/cabinet.h"
#include "cabinet/decoder.h"

namespace cab {

constexpr uint16_t kNoFolder = 0xFFFF;
constexpr uint16_t kUnknownSize = 0xFFFF;
constexpr uint16_t kNoIndex = 0xFFFF;  // open a cabinet without the set check
constexpr uint16_t kContinuedFromPrevious = 0xFFFD;
constexpr uint16_t kContinuedToNext = 0xFFFE;
constexpr uint16_t kContinuedBoth = 0xFFFF;
constexpr unsigned kNameBuffer = 256;   // a stored name with its terminator
constexpr unsigned kTextBuffer = 257;   // 256 characters plus terminator
constexpr uint32_t kBlockSize = 32768;

struct Header {
  uint32_t cbCabinet;
  uint32_t coffFiles;
  uint16_t cFolders;
  uint16_t cFiles;
  uint16_t flags;
  uint16_t setID;
  uint16_t iCabinet;
};

struct FileRecord {
  uint32_t cbFile;
  uint32_t uoffFolderStart;
  uint16_t iFolder;
  uint16_t date;
  uint16_t time;
  uint16_t attribs;
  char szName[kNameBuffer];
};

struct Block {
  uint16_t cbData;    // with a part carried over from the previous cabinet
  uint16_t cbUncomp;  // 0 for the first part of a split block
};

}  // namespace cab

struct CabContext {
  CabErrorRecord* error;
  CabIo io;

  CabNotifyFn notify;
  CabDecryptFn decrypt;
  void* user_data;

  int entries;  // header, strings and file records
  int data;     // folder records and data blocks
  int output;   // the file being written, -1 when none

  long first_folder_position;
  cab::Header header;
  cab::FileRecord file;
  char previous_cabinet[cab::kTextBuffer];
  char previous_disk[cab::kTextBuffer];
  char next_cabinet[cab::kTextBuffer];
  char next_disk[cab::kTextBuffer];
  char folder[cab::kTextBuffer];
  char path[2 * cab::kTextBuffer];

  uint16_t header_reserve_size;  // kUnknownSize until learnt
  uint16_t folder_record_size;
  uint16_t data_record_size;
  uint16_t header_reserve_read;  // bytes of this cabinet's header reserve in the buffer
  uint8_t* header_reserve;
  uint8_t* folder_record;
  uint8_t* data_header;

  uint16_t current_folder;
  uint16_t compression;  // the loaded type word, 15 when none
  const DecoderOps* decoder_ops;
  void* decoder;
  uint8_t* input;
  uint8_t* output_buffer;
  uint32_t input_size;
  uint32_t output_size;

  uint32_t block_start;
  cab::Block block;
  uint16_t blocks_remaining;
  uint16_t files_remaining;
  uint16_t skipped_continued;
  bool continuation;

  CabNotification notification;
  CabDecryptRequest decrypt_request;
};

namespace cab {

// Sets the error record; always returns false.
bool Fail(CabContext* c, CabError code, int detail = 0);

// Reads exactly `count` bytes (repeating short reads); false otherwise.
bool ReadExact(CabContext* c, int handle, void* buffer, unsigned count);

// The caller's I/O functions, each given the table's user pointer.
inline void* Alloc(CabContext* c, size_t size) { return c->io.alloc(c->io.user, size); }
inline void Free(CabContext* c, void* block) { c->io.free(c->io.user, block); }
inline int Open(CabContext* c, const char* name) {
  return c->io.open(c->io.user, name, kCabOpenFlags, kCabOpenPermission);
}
inline int Read(CabContext* c, int handle, void* buffer, unsigned count) {
  return c->io.read(c->io.user, handle, buffer, count);
}
inline int Write(CabContext* c, int handle, const void* buffer, unsigned count) {
  return c->io.write(c->io.user, handle, buffer, count);
}
inline int Close(CabContext* c, int handle) { return c->io.close(c->io.user, handle); }
inline long Seek(CabContext* c, int handle, long offset, int origin) {
  return c->io.seek(c->io.user, handle, offset, origin);
}

// Opens folder + name twice, reads and checks its header, reserves and
// strings, sends CabinetInfo and the new-cabinet decryption request.
// `index` kNoIndex skips the set check. Handles are left for CloseCabinet.
bool OpenCabinet(CabContext* c, const char* name, uint16_t set_id, uint16_t index);

// Closes both cabinet handles; false (no error set) when a close failed.
bool CloseCabinet(CabContext* c);

// Reads the next file record into c->file.
bool ReadFileRecord(CabContext* c);

// Makes folder `index` current (decoder reset and loaded, first block
// decoded); nothing in continuation mode or when it already is.
bool SelectFolder(CabContext* c, uint16_t index);

// Moves to the folder's next block and decodes it, following the folder into
// the next cabinet when needed.
bool FetchNextBlock(CabContext* c);

// Unloads the decoder and frees its buffers; false (no error set) when
// destroying it failed.
bool UnloadDecoder(CabContext* c);

// Loads the decoder of a folder's type word unless it is already loaded.
bool LoadDecoder(CabContext* c, uint16_t type);

// Forgets the loaded decoder's history.
bool ResetDecoder(CabContext* c);

// Decodes c->input (c->block) into c->output_buffer; the result must be
// exactly cbUncomp bytes.
bool DecompressBlock(CabContext* c);

// Sends a notification of `kind` with c->notification; returns the answer.
int Notify(CabContext* c, CabNotificationKind kind);

// Sends c->decrypt_request when there is a decryption callback; false with
// UserAbort when it answered -1.
bool Decrypt(CabContext* c);

}  // namespace cab
