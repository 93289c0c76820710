// Context creation and release, the cabinet test, and the helpers every step
// of a run shares.
#include <cstring>
#include <initializer_list>

#include "cabinet/engine_internal.h"

namespace cab {

// Writes to the caller's record, where a later failure replaces an earlier one.
bool Fail(CabContext* c, CabError code, int detail) {
  c->error->errorCode = int(code);
  c->error->errorDetail = detail;
  c->error->hasError = true;
  return false;
}

bool ReadExact(CabContext* c, int handle, void* buffer, unsigned count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    int n = Read(c, handle, p, count);
    // End of file and read errors both fail here, and a count larger than asked is refused before
    // p can leave the buffer. No error is recorded; that is up to the caller.
    if (n <= 0 || unsigned(n) > count) return false;
    p += n;
    count -= unsigned(n);
  }
  return true;
}

int Notify(CabContext* c, CabNotificationKind kind) { return c->notify(kind, &c->notification); }

bool Decrypt(CabContext* c) {
  if (c->decrypt == nullptr) return true;
  c->decrypt_request.userData = c->user_data;
  // Any answer but -1 lets the run go on.
  if (c->decrypt(&c->decrypt_request) == -1) return Fail(c, CabError::UserAbort);
  return true;
}

}  // namespace cab

CabContext* CabCreate(const CabIo* io, CabErrorRecord* errorRecord) {
  auto* c = static_cast<CabContext*>(io->alloc(io->user, sizeof(CabContext)));
  if (c == nullptr) {
    errorRecord->errorCode = int(CabError::OutOfMemory);
    errorRecord->errorDetail = 0;
    errorRecord->hasError = true;
    return nullptr;
  }
  std::memset(static_cast<void*>(c), 0, sizeof(CabContext));
  // Only the pointer is kept, so the record must outlive the context; the I/O table is copied.
  c->error = errorRecord;
  c->io = *io;
  // Zero could be a real handle or folder index, so the fields that mean "none" or "unknown" need
  // their own values after the memset.
  c->entries = -1;
  c->data = -1;
  c->output = -1;
  c->header_reserve_size = cab::kUnknownSize;
  c->folder_record_size = cab::kUnknownSize;
  c->data_record_size = cab::kUnknownSize;
  c->current_folder = cab::kNoFolder;
  c->compression = 0x000F;
  return c;
}

// Reads from the handle's current position and leaves it 36 bytes on. A short header or wrong
// signature returns false with the error record untouched; only a wrong version sets it.
bool CabIsCabinet(CabContext* context, int handle, CabCabinetInfo* info) {
  uint8_t h[36];
  if (!cab::ReadExact(context, handle, h, sizeof(h)) || std::memcmp(h, "MSCF", 4) != 0) {
    return false;
  }
  uint16_t version = cab::Le16(h + 24);
  if (version != 0x0103) return cab::Fail(context, CabError::UnknownVersion, version);
  uint16_t flags = cab::Le16(h + 30);
  info->cabinetSize = cab::Le32(h + 8);
  info->folderCount = cab::Le16(h + 26);
  info->fileCount = cab::Le16(h + 28);
  info->setId = cab::Le16(h + 32);
  info->cabinetIndex = cab::Le16(h + 34);
  info->hasReserve = (flags & 0x0004) ? 1 : 0;
  // These two keep the raw flag bit, so hasNext is 2 rather than 1 when set.
  info->hasPrevious = flags & 0x0001;
  info->hasNext = flags & 0x0002;
  return true;
}

bool CabDestroy(CabContext* context) {
  cab::UnloadDecoder(context);
  cab::CloseCabinet(context);
  for (uint8_t* buffer : {context->header_reserve, context->folder_record, context->data_header}) {
    if (buffer != nullptr) cab::Free(context, buffer);
  }
  // The table lies inside the block being freed, so a copy must make the last call.
  CabIo io = context->io;
  io.free(io.user, context);
  return true;
}
