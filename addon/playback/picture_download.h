// Fetching a picture item into a local file through the HTTP download
// library, waiting (bounded) for the library's completion notification on
// PictureDoneEvent. One download at a time; runs on the caller's thread,
// the notification arrives on the library's thread.
#pragma once

#include <chrono>
#include <cstdint>

#include "components/httpdownload/http_download.h"
#include "platform/com/hresult.h"

namespace kv::playback {

// The library's three operations.
struct DownloadLibrary {
  OpenDownloadHandleFunction open = nullptr;
  DownloadFileFunction download = nullptr;
  CloseDownloadHandleFunction close = nullptr;
};

// The file name of the library in the add-on's folder.
inline constexpr char kDownloadLibraryFile[] = "VELKOHTTPDOWNLOAD.dll";
inline constexpr char kPictureUserAgent[] = "Tarvina Test";
// How long GetPicture waits for the download to end: the library notifies
// every started download within its transfer limit; a little more for the
// notification to arrive.
constexpr std::chrono::milliseconds kPictureWaitBound{kDownloadTransferTimeoutMs + 5'000};
constexpr size_t kLocalPathSize = 260;

// The library loaded from the folder of the add-on's own file, bound once
// for the process; null when it cannot be loaded or lacks an operation.
const DownloadLibrary* TheDownloadLibrary();

// Downloads the picture at locator (must begin with "http://", exactly) and
// copies the local file's path (kLocalPathSize bytes) into local_path. 0
// when the file is complete within bound; E_FAIL otherwise, as soon as the
// library reports a failure (also without a
// library, a PictureDoneEvent or a buffer).
HRESULT GetPicture(const char* locator, char* local_path, const DownloadLibrary* library,
                   std::chrono::milliseconds bound);

// The library's notification callback: signals PictureDoneEvent when the
// download has ended, complete or failed (so that the wait ends at once), and
// keeps which. -1 for a null notification, 1 otherwise.
int32_t PictureDownloadCallback(const DownloadNotification* notification);

}  // namespace kv::playback
