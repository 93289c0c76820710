// The add-on library DEZERUON.dll, loaded by path with dlopen as a host
// application loads it, with every export of kvupnp.h looked up by name.
// Not thread-safe to load; the function pointers may be used from any thread.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "include/kvupnp.h"

namespace kv::host {

class AddonLibrary {
 public:
  // Loads folder/DEZERUON.dll; null with *error when the file cannot be
  // loaded or lacks an export. The library stays loaded for the process.
  static std::unique_ptr<AddonLibrary> Load(const std::string& folder, std::string* error);

#define KV_ADDON_EXPORT(name) decltype(&::KVUPNP_##name) name = nullptr;
  KV_ADDON_EXPORT(Create)
  KV_ADDON_EXPORT(Start)
  KV_ADDON_EXPORT(Delete)
  KV_ADDON_EXPORT(GetServerCount)
  KV_ADDON_EXPORT(GetServer)
  KV_ADDON_EXPORT(SelectServer)
  KV_ADDON_EXPORT(GetSelectedServer)
  KV_ADDON_EXPORT(SelectGenre)
  KV_ADDON_EXPORT(GetSelectedGenre)
  KV_ADDON_EXPORT(GetContentCount)
  KV_ADDON_EXPORT(GetContentName)
  KV_ADDON_EXPORT(GetContentFile)
  KV_ADDON_EXPORT(GetSupplementInfo)
  KV_ADDON_EXPORT(GetContentItem)
  KV_ADDON_EXPORT(SetSupplementInfo)
  KV_ADDON_EXPORT(ClearSupplementInfo)
  KV_ADDON_EXPORT(Render)
  KV_ADDON_EXPORT(Play)
  KV_ADDON_EXPORT(Pause)
  KV_ADDON_EXPORT(Stop)
  KV_ADDON_EXPORT(Resize)
  KV_ADDON_EXPORT(SetMute)
  KV_ADDON_EXPORT(GetMute)
  KV_ADDON_EXPORT(OpenWMPWnd)
  KV_ADDON_EXPORT(FForward)
  KV_ADDON_EXPORT(FRewind)
  KV_ADDON_EXPORT(CheckSeekAchieve)
  KV_ADDON_EXPORT(GetPicture)
#undef KV_ADDON_EXPORT

 private:
  AddonLibrary() = default;
};

// The add-on file's name in its folder.
inline constexpr char kAddonFileName[] = "DEZERUON.dll";

// The default add-on folder: the first of `layouts` (folders relative to the
// one that holds this program's bin/) that holds the add-on file, else the
// first of them.
std::string DefaultAddonFolder(std::initializer_list<const char*> layouts);

}  // namespace kv::host
