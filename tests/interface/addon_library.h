// Loads the built add-on library the way a host does (dlopen by path) and
// resolves its exports.
#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "include/kvupnp.h"

// The add-on folder of the build the tests belong to.
inline std::string AddonFolder() {
  const char* build = std::getenv("KV_BUILD_DIR");
  return std::string(build != nullptr ? build : "build") + "/addon";
}

class AddonLibrary {
 public:
  AddonLibrary() {
    const std::string path = AddonFolder() + "/DEZERUON.dll";
    // Kept mapped after dlclose, so that sanitizer reports can name its code.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle_ == nullptr) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
  }
  AddonLibrary(const AddonLibrary&) = delete;
  AddonLibrary& operator=(const AddonLibrary&) = delete;
  ~AddonLibrary() { dlclose(handle_); }

  void* Symbol(const char* name) const { return dlsym(handle_, name); }

  template <typename F>
  F* Get(const char* name) const {
    void* symbol = Symbol(name);
    if (symbol == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<F*>(symbol);
  }

 private:
  void* handle_;
};

#define KV_EXPORT(library, name) (library).Get<decltype(name)>(#name)
