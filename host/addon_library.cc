/*
 * Finds and loads the add-on library, resolving its exports into typed function pointers that are
 * handed out only as a complete set.
 */
#include "host/addon_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

namespace kv::host {

std::unique_ptr<AddonLibrary> AddonLibrary::Load(const std::string& folder, std::string* error) {
  const std::string path = folder + "/" + kAddonFileName;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *error = "cannot load " + path + ": " + dlerror();
    return nullptr;
  }
  // The handle is kept nowhere and never closed, so the pointers stay valid even after this object
  // is gone.
  std::unique_ptr<AddonLibrary> addon(new AddonLibrary);
  bool complete = true;
  auto find = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
    // Lookups go on after a failure, but only the first missing export is reported.
    if (slot == nullptr && complete) {
      *error = path + " lacks the export " + name;
      complete = false;
    }
  };
// KV_FIND(Play) fills addon->Play from the symbol KVUPNP_Play.
#define KV_FIND(name) find(addon->name, "KVUPNP_" #name);
  KV_FIND(Create)
  KV_FIND(Start)
  KV_FIND(Delete)
  KV_FIND(GetServerCount)
  KV_FIND(GetServer)
  KV_FIND(SelectServer)
  KV_FIND(GetSelectedServer)
  KV_FIND(SelectGenre)
  KV_FIND(GetSelectedGenre)
  KV_FIND(GetContentCount)
  KV_FIND(GetContentName)
  KV_FIND(GetContentFile)
  KV_FIND(GetSupplementInfo)
  KV_FIND(GetContentItem)
  KV_FIND(SetSupplementInfo)
  KV_FIND(ClearSupplementInfo)
  KV_FIND(Render)
  KV_FIND(Play)
  KV_FIND(Pause)
  KV_FIND(Stop)
  KV_FIND(Resize)
  KV_FIND(SetMute)
  KV_FIND(GetMute)
  KV_FIND(OpenWMPWnd)
  KV_FIND(FForward)
  KV_FIND(FRewind)
  KV_FIND(CheckSeekAchieve)
  KV_FIND(GetPicture)
#undef KV_FIND
  if (!complete) return nullptr;
  return addon;
}

// The list must not be empty, because its first entry is the fallback.
std::string DefaultAddonFolder(std::initializer_list<const char*> layouts) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  // A program at /opt/x/bin/tool gives /opt/x. If the link cannot be read, top is empty and the
  // layouts become relative to the working directory.
  const std::filesystem::path top = error ? std::filesystem::path() : self.parent_path().parent_path();
  for (const char* layout : layouts) {
    if (std::filesystem::exists(top / layout / kAddonFileName, error)) return (top / layout).string();
  }
  // Returned unchecked; Load then reports the path it could not open.
  return (top / *layouts.begin()).string();
}

}  // namespace kv::host
