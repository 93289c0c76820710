// IClassFactory and the creation of in-process objects by class identifier.
//
// CoCreateInstance finds a class in this order:
//   1. a class factory registered at run time in this process
//      (RegisterClassFactory; tests register fakes this way);
//   2. the in-process server named by the registry stand-in under
//      HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 (default value);
//   3. the in-process server library whose file name the caller passes as
//      default_server, looked up in the folder of the library (or program)
//      that makes the call.
// An in-process server is a shared library exporting DllGetClassObject. A
// loaded server stays loaded for the life of the process. Thread-safe.
//
// ClassFactory is the one implementation of IClassFactory: servers, the
// platform's own classes and test fakes give it the function that makes
// their objects.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/com/object.h"
#include "platform/com/unknown.h"
#include "platform/export.h"

// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IClassFactory : IUnknown {
  static constexpr const IID& kIid = IID_IClassFactory;
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  virtual HRESULT LockServer(int32_t lock) = 0;
};

constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;
constexpr uint32_t CLSCTX_INPROC_HANDLER = 0x2;
constexpr uint32_t CLSCTX_LOCAL_SERVER = 0x4;
constexpr uint32_t CLSCTX_REMOTE_SERVER = 0x10;
constexpr uint32_t CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr uint32_t CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// The entry point an in-process server library exports under this name.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** out);

// Creates an object of the class. Fails with CO_E_NOTINITIALIZED on a thread
// outside an apartment, REGDB_E_CLASSNOTREG when no source knows the class,
// CLASS_E_NOAGGREGATION for a non-null outer. default_server may be null.
KV_PLATFORM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid, void** out,
                                         const char* default_server = nullptr);

namespace kv::com {

// Registers a factory for a class in this process, ahead of every other
// source; the registry keeps a reference. Returns a cookie for Revoke.
KV_PLATFORM_API uint32_t RegisterClassFactory(REFCLSID clsid, IClassFactory* factory);
// Removes a registration and releases its factory; unknown cookies are ignored.
KV_PLATFORM_API void RevokeClassFactory(uint32_t cookie);

// A class factory over make, a function that returns a new object holding
// one reference (its creator's), or null when none can be made.
// CreateInstance refuses aggregation (CLASS_E_NOAGGREGATION), answers E_FAIL
// when make gives null, and otherwise hands out the interface asked for and
// drops the creator's reference, so an object that lacks the interface is
// destroyed at once. LockServer does nothing: servers are never unloaded.
// Thread-safe when make is.
template <typename Make>
class ClassFactory final : public Object<IClassFactory> {
 public:
  explicit ClassFactory(Make make) : make_(std::move(make)) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* object = make_();
    if (object == nullptr) return E_FAIL;
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT LockServer(int32_t) override { return S_OK; }

 private:
  ~ClassFactory() override = default;
  Make make_;
};

// A new ClassFactory over make; the caller holds its one reference.
template <typename Make>
ComPtr<IClassFactory> MakeClassFactory(Make make) {
  return ComPtr<IClassFactory>::Adopt(new ClassFactory<Make>(std::move(make)));
}

}  // namespace kv::com
