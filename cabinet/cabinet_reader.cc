// Opening a cabinet: header, reserve sizes, strings; and file records.
#include <cstring>
#include <initializer_list>

#include "cabinet/engine_internal.h"

namespace cab {
namespace {

constexpr uint16_t kFlagPrevious = 0x0001;
constexpr uint16_t kFlagNext = 0x0002;
constexpr uint16_t kFlagReserve = 0x0004;
constexpr uint16_t kMaxHeaderReserve = 60000;

// Reads a NUL-terminated string of at most 255 characters from the entries
// stream into buffer[kNameBuffer] and leaves the stream just past its NUL.
// A string without a terminator among the bytes read is CorruptCabinet.
bool ReadString(CabContext* c, char* buffer) {
  long start = Seek(c, c->entries, 0, kCabSeekCurrent);
  if (start < 0) return Fail(c, CabError::CorruptCabinet);
  int n = Read(c, c->entries, buffer, kNameBuffer);
  if (n <= 0 || n > int(kNameBuffer)) return Fail(c, CabError::CorruptCabinet);
  const void* end = std::memchr(buffer, 0, size_t(n));
  if (end == nullptr) {
    buffer[0] = 0;
    return Fail(c, CabError::CorruptCabinet);
  }
  long length = static_cast<const char*>(end) - buffer;
  if (Seek(c, c->entries, start + length + 1, kCabSeekSet) < 0) {
    return Fail(c, CabError::CorruptCabinet);
  }
  return true;
}

bool Allocate(CabContext* c, uint8_t** buffer, size_t size) {
  *buffer = static_cast<uint8_t*>(Alloc(c, size));
  return *buffer != nullptr || Fail(c, CabError::OutOfMemory);
}

// Learns a record size at the first cabinet and holds later ones to it.
bool RecordSize(CabContext* c, uint16_t* known, uint8_t** buffer, uint16_t size) {
  // A null buffer means that no size has been learned yet. The size is stored only once the
  // allocation has succeeded, so a failed attempt leaves the record unlearned.
  if (*buffer == nullptr) {
    if (!Allocate(c, buffer, size)) return false;
    *known = size;
    return true;
  }
  // Later cabinets reuse the buffer without reallocating, so their size must be equal. After a
  // first folder reserve of 4 (12-byte records), a cabinet without one (8 bytes) fails here.
  return size == *known || Fail(c, CabError::ReserveMismatch);
}

// Reads the reserve sizes and this cabinet's header reserve.
bool ReadReserves(CabContext* c) {
  uint16_t header_size = 0;
  uint8_t folder_size = 0;
  uint8_t data_size = 0;
  c->header_reserve_read = 0;
  if (c->header.flags & kFlagReserve) {
    uint8_t sizes[4];
    if (!ReadExact(c, c->entries, sizes, 4)) return Fail(c, CabError::NotACabinet);
    header_size = Le16(sizes);
    folder_size = sizes[2];
    data_size = sizes[3];
    // The format allows at most 60000 bytes; it also keeps the size apart
    // from kUnknownSize.
    if (header_size > kMaxHeaderReserve) return Fail(c, CabError::NotACabinet);
    if (c->header_reserve_size == kUnknownSize) {
      c->header_reserve_size = header_size;
      if (header_size != 0 && !Allocate(c, &c->header_reserve, header_size)) return false;
    }
    // The buffer is sized by the first cabinet; a later cabinet's header
    // reserve is read as far as it fits and the rest skipped.
    uint16_t fits = header_size < c->header_reserve_size ? header_size : c->header_reserve_size;
    if (fits != 0 && !ReadExact(c, c->entries, c->header_reserve, fits)) {
      return Fail(c, CabError::NotACabinet);
    }
    if (header_size > fits && Seek(c, c->entries, header_size - fits, kCabSeekCurrent) < 0) {
      return Fail(c, CabError::NotACabinet);
    }
    c->header_reserve_read = fits;
  }
  return RecordSize(c, &c->folder_record_size, &c->folder_record, uint16_t(folder_size + 8)) &&
         RecordSize(c, &c->data_record_size, &c->data_header, uint16_t(data_size + 8));
}

bool ReadNames(CabContext* c) {
  // The names are emptied first, so a cabinet without a neighbour does not keep those of the
  // cabinet opened before it.
  c->previous_cabinet[0] = c->previous_disk[0] = 0;
  c->next_cabinet[0] = c->next_disk[0] = 0;
  // The strings have no offsets of their own: they must be read in this order, cabinet before disk
  // and previous before next, or each would land in the wrong buffer.
  if ((c->header.flags & kFlagPrevious) &&
      !(ReadString(c, c->previous_cabinet) && ReadString(c, c->previous_disk))) {
    return false;
  }
  if ((c->header.flags & kFlagNext) &&
      !(ReadString(c, c->next_cabinet) && ReadString(c, c->next_disk))) {
    return false;
  }
  return true;
}

}  // namespace

bool OpenCabinet(CabContext* c, const char* name, uint16_t set_id, uint16_t index) {
  size_t folder_length = std::strlen(c->folder);
  size_t name_length = strnlen(name, kTextBuffer);
  if (name_length >= kTextBuffer || folder_length + name_length >= sizeof(c->path)) {
    return Fail(c, CabError::CabinetNotFound);
  }
  std::memcpy(c->path, c->folder, folder_length);
  std::memcpy(c->path + folder_length, name, name_length + 1);
  c->entries = Open(c, c->path);
  if (c->entries == -1) return Fail(c, CabError::CabinetNotFound);
  c->data = Open(c, c->path);
  if (c->data == -1) return Fail(c, CabError::CabinetNotFound);

  uint8_t h[36];
  if (!ReadExact(c, c->entries, h, sizeof(h)) || std::memcmp(h, "MSCF", 4) != 0) {
    return Fail(c, CabError::NotACabinet);
  }
  uint16_t version = Le16(h + 24);
  if (version != 0x0103) return Fail(c, CabError::UnknownVersion, version);
  Header header{Le32(h + 8),  Le32(h + 16), Le16(h + 26), Le16(h + 28),
                Le16(h + 30), Le16(h + 32), Le16(h + 34)};
  if (index != kNoIndex && (header.setID != set_id || header.iCabinet != index)) {
    return Fail(c, CabError::WrongCabinet);
  }
  c->header = header;
  if (!ReadReserves(c) || !ReadNames(c)) return false;

  c->first_folder_position = Seek(c, c->entries, 0, kCabSeekCurrent);
  if (c->first_folder_position < 0 ||
      Seek(c, c->entries, long(c->header.coffFiles), kCabSeekSet) < 0) {
    return Fail(c, CabError::CorruptCabinet);
  }
  c->files_remaining = c->header.cFiles;

  c->notification = CabNotification{};
  c->notification.userData = c->user_data;
  c->notification.nextCabinet = c->next_cabinet;
  c->notification.nextDisk = c->next_disk;
  c->notification.cabinetFolder = c->folder;
  c->notification.setId = c->header.setID;
  c->notification.cabinetIndex = c->header.iCabinet;
  if (Notify(c, CabNotificationKind::CabinetInfo) == -1) return Fail(c, CabError::UserAbort);

  c->decrypt_request = CabDecryptRequest{};
  c->decrypt_request.kind = CabDecryptKind::NewCabinet;
  c->decrypt_request.cabinet = {c->header_reserve, c->header_reserve_read, c->header.setID,
                                c->header.iCabinet};
  return Decrypt(c);
}

bool CloseCabinet(CabContext* c) {
  bool ok = true;
  for (int* handle : {&c->entries, &c->data}) {
    if (*handle != -1 && Close(c, *handle) != 0) ok = false;
    *handle = -1;
  }
  return ok;
}

// Overwrites c->file. The name follows the 16 fixed bytes, and ReadString leaves the stream at the
// next record.
bool ReadFileRecord(CabContext* c) {
  uint8_t r[16];
  if (!ReadExact(c, c->entries, r, sizeof(r))) return Fail(c, CabError::CorruptCabinet);
  c->file.cbFile = Le32(r);
  c->file.uoffFolderStart = Le32(r + 4);
  c->file.iFolder = Le16(r + 8);
  c->file.date = Le16(r + 10);
  c->file.time = Le16(r + 12);
  c->file.attribs = Le16(r + 14);
  return ReadString(c, c->file.szName);
}

}  // namespace cab
