// The cabinet engine: reads cabinet archives and hands every stored file to
// its caller.
//
// The engine does no memory or file-system work of its own. Memory, opening,
// reading, writing, closing and seeking all go through the caller's CabIo
// table (the C run-time's low-level semantics: integer handles, -1 on
// failure), each function receiving the table's user pointer; every decision
// about a file is made by the notification callback given to CabCopy, which
// receives CabCopy's user data in every notification. Failing operations
// return false (null for CabCreate) and describe the failure in the caller's
// CabErrorRecord, which nothing ever clears.
//
// Thread safety: none inside the engine. A context serves one run at a time
// on one thread; distinct contexts may run on distinct threads.
#pragma once

#include <cstddef>
#include <cstdint>

// Error codes of CabErrorRecord::errorCode.
enum class CabError : int {
  None = 0,
  CabinetNotFound = 1,     // the cabinet file could not be opened
  NotACabinet = 2,         // short header, wrong signature, reserve fields unreadable
  UnknownVersion = 3,      // header version is not 1.3; errorDetail holds the word found
  CorruptCabinet = 4,      // unreadable record, string or block; failed seek or close; bad checksum
  OutOfMemory = 5,         // an allocation failed
  BadCompressionType = 6,  // compression method 4 to 14
  DecompressFailed = 7,    // a decoder failed, or produced a size other than cbUncomp
  TargetFileFailed = 8,    // writing an output file failed, or the caller failed its closing
  ReserveMismatch = 9,     // a later cabinet's folder or data reserve size differs
  WrongCabinet = 10,       // the next cabinet does not carry the expected set and index
  UserAbort = 11,          // a callback answered -1
};

// The name of an error code ("CorruptCabinet"), or "Unknown" outside 0..11.
// The text is static.
const char* CabErrorName(int errorCode);

// Filled by every failing operation; never cleared by the engine.
struct CabErrorRecord {
  int errorCode;    // a CabError value
  int errorDetail;  // the version word found for UnknownVersion, else 0
  bool hasError;
};

// Filled by CabIsCabinet from a cabinet's header.
struct CabCabinetInfo {
  uint32_t cabinetSize;   // cbCabinet
  uint16_t folderCount;   // cFolders
  uint16_t fileCount;     // cFiles
  uint16_t setId;         // setID
  uint16_t cabinetIndex;  // iCabinet
  int hasReserve;         // 1 when reserve fields are present
  int hasPrevious;        // non-zero when a previous cabinet is named
  int hasNext;            // non-zero when a next cabinet is named (the raw flag bit)
};

// Notification kinds, in the order in which a run sends them.
enum class CabNotificationKind : int {
  CabinetInfo = 0,    // a cabinet was opened
  PartialFile = 1,    // a file continued from the previous cabinet (outside continuation)
  CopyFile = 2,       // a file is about to be extracted: answer 0 skip, -1 abort, else a handle
  CloseFileInfo = 3,  // all of a file was written: answer 0 fails it, -1 aborts
  NextCabinet = 4,    // the data continues in the next cabinet
  Enumerate = 5,      // before the first file record and when the records run out
};

// One record for every kind; each field names the kinds that set it, the
// others are zero. Texts point into the engine's context and live until the
// next notification.
struct CabNotification {
  void* userData;  // every kind: CabCopy's user data

  // PartialFile, CopyFile, CloseFileInfo: the file as its record gives it.
  const char* name;      // the stored name
  uint32_t size;         // PartialFile, CopyFile: cbFile
  uint16_t date;         // MS-DOS date and time
  uint16_t time;
  uint16_t attributes;   // CloseFileInfo: without the run-after-extraction bit 0x40
  uint16_t folderIndex;  // iFolder
  int handle;            // CloseFileInfo: the handle the file was written to
  bool runAfterExtraction;  // CloseFileInfo: bit 0x40 of the stored attributes

  // PartialFile, CopyFile: the previous cabinet of the set, "" when none.
  const char* previousCabinet;
  const char* previousDisk;

  // CabinetInfo, NextCabinet: the next cabinet of the set ("" when none) and
  // the folder cabinets are opened from. At NextCabinet the caller may
  // rewrite the three in place (at most 256 characters each, plus the
  // terminator).
  char* nextCabinet;
  char* nextDisk;
  char* cabinetFolder;
  uint16_t setId;         // CabinetInfo, Enumerate, NextCabinet
  uint16_t cabinetIndex;  // CabinetInfo: iCabinet; NextCabinet: the index expected
  int error;              // NextCabinet: the CabError of the last attempt, None at first

  // Enumerate, which the caller may change: the entries stream's position
  // (taken when filesRemaining is not 0) and the count of file records still
  // to process (0 ends the run).
  int32_t position;
  uint16_t filesRemaining;
};

enum class CabDecryptKind : int {
  NewCabinet = 0,
  NewFolder = 1,
  DataBlock = 2,
};

struct CabDecryptCabinet {
  void* headerReserve;
  uint16_t headerReserveSize;
  uint16_t setId;
  uint16_t cabinetIndex;
};

struct CabDecryptFolder {
  void* folderReserve;  // null when the size is 0
  uint16_t folderReserveSize;
  uint16_t folderIndex;
};

struct CabDecryptBlock {
  void* dataReserve;  // null when the size is 0
  uint16_t dataReserveSize;
  void* data;              // the block's compressed bytes, may be changed in place
  uint16_t dataSize;       // including a part carried over from the previous cabinet
  int split;               // non-zero for a block split across two cabinets
  uint16_t carriedOverSize;
};

// Handed to the decryption callback; `kind` says which member is set.
struct CabDecryptRequest {
  CabDecryptKind kind;
  void* userData;
  union {
    CabDecryptCabinet cabinet;
    CabDecryptFolder folder;
    CabDecryptBlock block;
  };
};

// The caller's memory and files, with the C run-time's low-level I/O
// semantics. Every function receives `user`.
struct CabIo {
  void* user;
  void* (*alloc)(void* user, size_t size);  // block or null
  void (*free)(void* user, void* block);
  int (*open)(void* user, const char* name, int flags, int permission);  // handle or -1
  int (*read)(void* user, int handle, void* buffer, unsigned count);     // bytes, 0 at end, -1
  int (*write)(void* user, int handle, const void* buffer, unsigned count);  // bytes written
  int (*close)(void* user, int handle);                                  // 0 on success
  long (*seek)(void* user, int handle, long offset, int origin);         // new position or -1
};

using CabNotifyFn = int (*)(CabNotificationKind kind, CabNotification* notification);
using CabDecryptFn = int (*)(CabDecryptRequest* request);  // -1 aborts

// What the engine passes to the open callback for a cabinet: read-only
// (the binary flag of other systems is 0 here), and read and write
// permission.
constexpr int kCabOpenFlags = 0;          // O_RDONLY
constexpr int kCabOpenPermission = 0600;  // S_IRUSR | S_IWUSR
// Seek origins.
constexpr int kCabSeekSet = 0;
constexpr int kCabSeekCurrent = 1;

// The engine context; opaque.
struct CabContext;

// Creates a context that does all its work through *io (copied; its user
// pointer must outlive the context) and reports failures into *errorRecord,
// which must outlive the context. Returns null with OutOfMemory when the
// context cannot be allocated.
CabContext* CabCreate(const CabIo* io, CabErrorRecord* errorRecord);

// Reads 36 bytes from the handle's current position (no seek back). False
// without an error for a short read or a wrong signature; false with
// UnknownVersion for a version other than 1.3; otherwise fills *info.
bool CabIsCabinet(CabContext* context, int handle, CabCabinetInfo* info);

// Extracts the cabinet cabinetFolder + cabinetName (the folder ends with a
// separator; it is joined without adding one), asking `notify` about every
// file; every notification and decryption request carries userData.
// `decrypt` may be null. The strings are copied. After a failure the context
// stays usable: its cabinet handles are closed, and nothing written is
// deleted or truncated.
bool CabCopy(CabContext* context, const char* cabinetName, const char* cabinetFolder,
             CabNotifyFn notify, CabDecryptFn decrypt, void* userData);

// Unloads the decoder, frees every buffer, closes any cabinet handle still
// open and frees the context. Always true.
bool CabDestroy(CabContext* context);
