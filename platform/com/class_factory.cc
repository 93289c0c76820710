/*
 * Creates objects by class identifier from factories registered in the process or from server
 * libraries loaded on demand. CoCreateInstance checks its arguments, asks the shared ClassTable
 * for a factory, then turns to the registry and last to the caller's default server; the first
 * source that names the class decides the result. Factories travel with a reference that
 * CreateFromFactory gives back. One mutex guards both the registrations and the loaded servers.
 */
#include "platform/com/class_factory.h"

#include <dlfcn.h>

#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/apartment.h"
#include "platform/registry/registry.h"

namespace {

struct Registration {
  uint32_t cookie;
  CLSID clsid;
  IClassFactory* factory;
};

class ClassTable {
 public:
  static ClassTable& Instance() {
    static ClassTable table;
    return table;
  }

  uint32_t Add(REFCLSID clsid, IClassFactory* factory) {
    factory->AddRef();
    std::lock_guard lock(mutex_);
    // Counting up before use makes the first cookie 1.
    const uint32_t cookie = ++last_cookie_;
    registrations_.push_back({cookie, clsid, factory});
    return cookie;
  }

  void Remove(uint32_t cookie) {
    IClassFactory* factory = nullptr;
    {
      std::lock_guard lock(mutex_);
      for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
        if (it->cookie == cookie) {
          factory = it->factory;
          registrations_.erase(it);
          break;
        }
      }
    }
    // Released after the lock is dropped, since Release runs the factory's own code, and a call
    // from there back into the table would block on the mutex.
    if (factory != nullptr) factory->Release();
  }

  // The newest registration of the class, with a reference for the caller.
  IClassFactory* Find(REFCLSID clsid) {
    std::lock_guard lock(mutex_);
    for (auto it = registrations_.rbegin(); it != registrations_.rend(); ++it) {
      if (it->clsid == clsid) {
        // The reference is taken under the lock, so a Remove on another thread cannot drop the
        // last one before the caller has its own.
        it->factory->AddRef();
        return it->factory;
      }
    }
    return nullptr;
  }

  // dlopen'ed servers by path; loaded once, never unloaded.
  DllGetClassObjectFunction ServerEntry(const std::string& path, HRESULT& error) {
    std::lock_guard lock(mutex_);
    auto it = servers_.find(path);
    if (it != servers_.end()) {
      // A library without the entry point is remembered as null, so later calls give
      // CO_E_ERRORINDLL without loading it again.
      error = it->second ? S_OK : CO_E_ERRORINDLL;
      return it->second;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      error = CO_E_DLLNOTFOUND;
      return nullptr;  // not remembered: the file may appear later
    }
    auto entry = reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    servers_[path] = entry;
    error = entry ? S_OK : CO_E_ERRORINDLL;
    return entry;
  }

 private:
  std::mutex mutex_;
  uint32_t last_cookie_ = 0;
  std::vector<Registration> registrations_;
  std::map<std::string, DllGetClassObjectFunction> servers_;
};

// The folder (with its final '/') of the module that holds the address.
std::string FolderOfModule(const void* address) {
  // dladdr maps an address to its module: one inside /opt/a/b.so gives "/opt/a/". An unknown
  // module, or a name without a slash, gives an empty string.
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Uses up the caller's reference to factory, whether or not creation succeeds.
HRESULT CreateFromFactory(IClassFactory* factory, REFIID iid, void** out) {
  const HRESULT hr = factory->CreateInstance(nullptr, iid, out);
  factory->Release();
  return hr;
}

HRESULT CreateFromServer(const std::string& path, REFCLSID clsid, REFIID iid, void** out) {
  HRESULT hr;
  // ServerEntry sets hr on every path, so it holds the reason when entry is null.
  DllGetClassObjectFunction entry = ClassTable::Instance().ServerEntry(path, hr);
  if (entry == nullptr) return hr;
  IClassFactory* factory = nullptr;
  hr = entry(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (factory == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  return CreateFromFactory(factory, iid, out);
}

}  // namespace

// Must not be inlined: the return address below has to lie in the calling module, because that
// module's folder is where relative server names are looked up.
__attribute__((noinline)) HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid,
                                                   void** out, const char* default_server) {
  const void* caller = __builtin_return_address(0);
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!kv::com::ThreadHasApartment()) return CO_E_NOTINITIALIZED;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  // Only in-process creation exists here, so the flag must be present: CLSCTX_ALL passes,
  // CLSCTX_LOCAL_SERVER alone does not.
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;

  if (IClassFactory* factory = ClassTable::Instance().Find(clsid)) return CreateFromFactory(factory, iid, out);

  const std::string folder = FolderOfModule(caller);
  const std::optional<std::string> registered = kv::registry::ReadString(
      kv::registry::RootKey::kClassesRoot, "CLSID\\" + kv::com::GuidToString(clsid) + "\\InprocServer32", "");
  if (registered && !registered->empty()) {
    // A relative path names a file in the caller's folder.
    const std::string path = registered->front() == '/' ? *registered : folder + *registered;
    // A registered server is final: if it fails to load or to create, its error is returned and
    // default_server is not tried. An empty registry value counts as no registration.
    return CreateFromServer(path, clsid, iid, out);
  }

  if (default_server != nullptr && *default_server != '\0') {
    if (!folder.empty()) return CreateFromServer(folder + default_server, clsid, iid, out);
  }
  return REGDB_E_CLASSNOTREG;
}

namespace kv::com {

uint32_t RegisterClassFactory(REFCLSID clsid, IClassFactory* factory) {
  return ClassTable::Instance().Add(clsid, factory);
}

void RevokeClassFactory(uint32_t cookie) { ClassTable::Instance().Remove(cookie); }

}  // namespace kv::com
