// Folders and data blocks: selecting a folder, reading and verifying blocks,
// and following a folder into the next cabinet of the set.
#include <cstring>

#include "cabinet/checksum.h"
#include "cabinet/engine_internal.h"

namespace cab {
namespace {

struct FolderRecord {
  uint32_t coffCabStart;
  uint16_t cCFData;
  uint16_t typeCompress;
};

// Reads folder record `index` and positions the data stream at its blocks.
bool ReadFolderRecord(CabContext* c, uint16_t index, FolderRecord* folder) {
  long position = c->first_folder_position + long(index) * c->folder_record_size;
  if (Seek(c, c->data, position, kCabSeekSet) < 0 ||
      !ReadExact(c, c->data, c->folder_record, c->folder_record_size)) {
    return Fail(c, CabError::CorruptCabinet);
  }
  *folder = {Le32(c->folder_record), Le16(c->folder_record + 4), Le16(c->folder_record + 6)};
  if (Seek(c, c->data, long(folder->coffCabStart), kCabSeekSet) < 0) {
    return Fail(c, CabError::CorruptCabinet);
  }
  c->blocks_remaining = folder->cCFData;
  return true;
}

bool SendFolderDecrypt(CabContext* c, uint16_t index) {
  uint16_t reserve = uint16_t(c->folder_record_size - 8);
  c->decrypt_request = CabDecryptRequest{};
  c->decrypt_request.kind = CabDecryptKind::NewFolder;
  c->decrypt_request.folder = {reserve != 0 ? c->folder_record + 8 : nullptr, reserve, index};
  return Decrypt(c);
}

// Reads one data record and its bytes after `carried` bytes already in the
// input buffer, and verifies its checksum.
bool ReadBlock(CabContext* c, uint16_t carried) {
  if (c->blocks_remaining == 0) return Fail(c, CabError::CorruptCabinet);
  --c->blocks_remaining;
  uint8_t* record = c->data_header;
  if (!ReadExact(c, c->data, record, c->data_record_size)) {
    return Fail(c, CabError::CorruptCabinet);
  }
  uint32_t csum = Le32(record);
  uint16_t cb_data = Le16(record + 4);
  uint16_t cb_uncomp = Le16(record + 6);
  if (uint32_t(carried) + cb_data > c->input_size) return Fail(c, CabError::CorruptCabinet);
  uint8_t* bytes = c->input + carried;
  if (cb_data != 0 && !ReadExact(c, c->data, bytes, cb_data)) {
    return Fail(c, CabError::CorruptCabinet);
  }
  if (csum != 0) {
    uint32_t sum = Checksum(bytes, cb_data, 0);
    if (Checksum(record + 4, c->data_record_size - 4u, sum) != csum) {
      return Fail(c, CabError::CorruptCabinet);
    }
  }
  c->block = {uint16_t(cb_data + carried), cb_uncomp};
  uint16_t reserve = uint16_t(c->data_record_size - 8);
  c->decrypt_request = CabDecryptRequest{};
  c->decrypt_request.kind = CabDecryptKind::DataBlock;
  c->decrypt_request.block = {reserve != 0 ? record + 8 : nullptr,
                              reserve,
                              c->input,
                              c->block.cbData,
                              carried != 0 || cb_uncomp == 0,
                              carried};
  return Decrypt(c);
}

// Opens the next cabinet of the set, asking the caller (again, with the
// failure in `error`) until it opens or the caller gives up.
bool MoveToNextCabinet(CabContext* c) {
  const uint16_t set_id = c->header.setID;
  const uint16_t index = uint16_t(c->header.iCabinet + 1);
  char name[kTextBuffer];
  char disk[kTextBuffer];
  c->notification = CabNotification{};
  c->notification.error = int(CabError::None);
  for (;;) {
    if (!CloseCabinet(c)) return Fail(c, CabError::CorruptCabinet);
    c->notification.userData = c->user_data;
    c->notification.nextCabinet = c->next_cabinet;
    c->notification.nextDisk = c->next_disk;
    c->notification.cabinetFolder = c->folder;
    c->notification.setId = set_id;
    c->notification.cabinetIndex = index;
    if (Notify(c, CabNotificationKind::NextCabinet) == -1) return Fail(c, CabError::UserAbort);
    // The caller may have rewritten the texts; each must still end in its buffer.
    bool fits = std::memchr(c->next_cabinet, 0, kTextBuffer) != nullptr &&
                std::memchr(c->next_disk, 0, kTextBuffer) != nullptr &&
                std::memchr(c->folder, 0, kTextBuffer) != nullptr;
    int error = 0;
    if (!fits) {
      c->next_cabinet[0] = c->next_disk[0] = c->folder[0] = 0;
      Fail(c, CabError::CabinetNotFound);
      error = int(CabError::CabinetNotFound);
    } else {
      std::memcpy(name, c->next_cabinet, kTextBuffer);
      std::memcpy(disk, c->next_disk, kTextBuffer);
      FolderRecord folder;
      CabNotification request = c->notification;
      if (OpenCabinet(c, name, set_id, index) && ReadFolderRecord(c, 0, &folder)) break;
      error = c->error->errorCode;
      if (error == int(CabError::UserAbort)) return false;
      // Ask again with what was tried, not with what the failed cabinet held.
      std::memcpy(c->next_cabinet, name, kTextBuffer);
      std::memcpy(c->next_disk, disk, kTextBuffer);
      c->notification = request;
    }
    c->notification.error = error;
  }
  if (!SendFolderDecrypt(c, 0)) return false;
  // Discard the records of the file being extracted and of the skipped files
  // that continue here; the count serves this one move.
  for (unsigned n = c->skipped_continued + 1u; n > 0; --n) {
    if (c->files_remaining == 0) return Fail(c, CabError::CorruptCabinet);
    --c->files_remaining;
    if (!ReadFileRecord(c)) return false;
  }
  c->skipped_continued = 0;
  c->continuation = true;
  return true;
}

}  // namespace

bool SelectFolder(CabContext* c, uint16_t index) {
  if (c->continuation) return true;
  if (index == kContinuedToNext || index == kContinuedBoth) index = uint16_t(c->header.cFolders - 1);
  if (index == c->current_folder) return true;
  if (index >= c->header.cFolders) return Fail(c, CabError::CorruptCabinet);
  c->current_folder = kNoFolder;
  FolderRecord folder;
  if (!ResetDecoder(c) || !ReadFolderRecord(c, index, &folder) ||
      !LoadDecoder(c, folder.typeCompress) || !SendFolderDecrypt(c, index)) {
    return false;
  }
  c->block_start = 0;
  c->block = {};
  if (!FetchNextBlock(c)) return false;
  c->current_folder = index;
  return true;
}

bool FetchNextBlock(CabContext* c) {
  c->block_start += c->block.cbUncomp;
  c->block = {};
  if (c->blocks_remaining == 0 && !MoveToNextCabinet(c)) return false;
  if (!ReadBlock(c, 0)) return false;
  if (c->block.cbUncomp == 0) {
    uint16_t carried = c->block.cbData;
    if (!MoveToNextCabinet(c) || !ReadBlock(c, carried)) return false;
  }
  return DecompressBlock(c);
}

}  // namespace cab
