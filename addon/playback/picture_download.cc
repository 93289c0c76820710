#include "addon/playback/picture_download.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <string>

#include "addon/playback/picture_done_event.h"

namespace kv::playback {
namespace {

// Whether the download that ended last was complete. One download at a time,
// and the callback carries no context of its own.
std::atomic<bool> g_last_download_complete{false};

// The folder of the file this code was loaded from, with its final '/'.
std::string OwnFolder() {
  // dladdr finds the file that contains this function's own address.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

DownloadLibrary* Load() {
  std::string folder = OwnFolder();
  // Without a folder, dlopen would get a bare file name and search the system's library paths.
  if (folder.empty()) return nullptr;
  void* handle = dlopen((folder + kDownloadLibraryFile).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  auto* library = new DownloadLibrary{
      reinterpret_cast<OpenDownloadHandleFunction>(dlsym(handle, "OpenDownloadHandle")),
      reinterpret_cast<DownloadFileFunction>(dlsym(handle, "DownloadFile")),
      reinterpret_cast<CloseDownloadHandleFunction>(dlsym(handle, "CloseDownloadHandle"))};
  if (library->open == nullptr || library->download == nullptr || library->close == nullptr) {
    delete library;
    dlclose(handle);
    return nullptr;
  }
  return library;  // stays loaded with the process
}

}  // namespace

const DownloadLibrary* TheDownloadLibrary() {
  // Initialized on the first call only; a failed load is kept as null and not tried again.
  static const DownloadLibrary* library = Load();
  return library;
}

HRESULT GetPicture(const char* locator, char* local_path, const DownloadLibrary* library,
                   std::chrono::milliseconds bound) {
  if (locator == nullptr || local_path == nullptr || std::strncmp(locator, "http://", 7) != 0) return E_FAIL;
  auto done = CurrentPictureDoneEvent();
  if (library == nullptr || done == nullptr) return E_FAIL;

  DownloadHandle handle = nullptr;
  HRESULT result = E_FAIL;
  if (library->open(&handle, 0, kPictureUserAgent, 3, -1) > 0) {
    DownloadResult record{};
    DownloadResult* reported = &record;
    // A signal left from an earlier download must not end this wait.
    done->Reset();
    g_last_download_complete = false;
    if (library->download(handle, locator, &reported, PictureDownloadCallback) > 0 && reported != nullptr &&
        reported->started != 0 && reported->path != nullptr) {
      std::memcpy(local_path, reported->path, kLocalPathSize);
      if (done->WaitFor(bound) && g_last_download_complete) result = S_OK;
    }
  }
  if (handle != nullptr) library->close(&handle);
  return result;
}

int32_t PictureDownloadCallback(const DownloadNotification* notification) {
  if (notification == nullptr) return -1;
  if (notification->kind != kDownloadNotifyDone) return 1;
  const bool complete = notification->status == kDownloadStatusComplete && notification->value != 0;
  if (complete || notification->status == kDownloadStatusFailed) {
    g_last_download_complete = complete;
    if (auto done = CurrentPictureDoneEvent()) done->Set();
  }
  return 1;
}

}  // namespace kv::playback
