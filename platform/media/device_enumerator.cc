// The system device enumerator over the filter category registry, and the
// class factory that makes it creatable by CLSID_SystemDeviceEnum. The
// factory is registered with the class registry when the library is loaded.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/object.h"
#include "platform/media/device_enum.h"
#include "platform/media/filter_category.h"

namespace kv::media {
namespace {

using kv::com::ComPtr;
using kv::com::Object;

// The object must arrive holding just its creator's reference, which is given up here. On success
// QueryInterface raises the count from 1 to 2 and Release brings it back to 1, the caller's. On
// failure Release takes it from 1 to 0 and deletes the object, so nothing may touch it after this
// call.
template <typename T>
HRESULT Hand(T* object, REFIID iid, void** out) {
  HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

class PropertyBag final : public Object<IPropertyBag> {
 public:
  explicit PropertyBag(CategoryFilter filter) : filter_(std::move(filter)) {}
  HRESULT Read(const OLECHAR* name, VARIANT* value, IUnknown*) override {
    if (name == nullptr || value == nullptr) return E_POINTER;
    std::u16string_view key(name);
    std::u16string text;
    if (key == u"FriendlyName") {
      text = filter_.friendly_name;
    } else if (key == u"CLSID") {
      // The text holds just braces, hyphens and hex digits, so widening each char to char16_t
      // keeps it exact.
      std::string id = kv::com::GuidToString(filter_.clsid);
      text.assign(id.begin(), id.end());
    } else {
      return E_INVALIDARG;
    }
    // The string is made before value is touched, so a failure leaves value as the caller passed
    // it. On success the old content is overwritten without being freed, so the caller must pass
    // an empty VARIANT.
    BSTR s = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
    if (s == nullptr) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = s;
    return S_OK;
  }

 private:
  CategoryFilter filter_;
};

class Moniker final : public Object<IMoniker> {
 public:
  explicit Moniker(CategoryFilter filter) : filter_(std::move(filter)) {}
  HRESULT BindToStorage(void*, IMoniker*, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Tested before a bag is made, so even IID_IUnknown, which a PropertyBag would answer, is
    // refused.
    if (!(iid == IID_IPropertyBag)) return E_NOINTERFACE;
    return Hand(new PropertyBag(filter_), iid, out);
  }
  HRESULT BindToObject(void*, IMoniker*, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (filter_.server_path.empty()) return CoCreateInstance(filter_.clsid, nullptr, CLSCTX_INPROC, iid, out);
    return CreateFromServer(iid, out);
  }

 private:
  HRESULT CreateFromServer(REFIID iid, void** out);

  CategoryFilter filter_;
};

HRESULT Moniker::CreateFromServer(REFIID iid, void** out) {
  // The library stays loaded: objects of it may outlive this call.
  void* library = dlopen(filter_.server_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return CO_E_DLLNOTFOUND;
  auto entry = reinterpret_cast<DllGetClassObjectFunction>(dlsym(library, "DllGetClassObject"));
  if (entry == nullptr) return CO_E_ERRORINDLL;
  ComPtr<IClassFactory> factory;
  // BindToObject has already set *out to null, so the early returns leave it null. The factory's
  // reference is dropped on return; the created object carries its own.
  HRESULT hr = entry(filter_.clsid, IID_IClassFactory, factory.PutVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, iid, out);
}

class EnumMoniker final : public Object<IEnumMoniker> {
 public:
  explicit EnumMoniker(std::vector<CategoryFilter> filters) : filters_(std::move(filters)) {}
  HRESULT Next(uint32_t count, IMoniker** monikers, uint32_t* fetched) override {
    if (monikers == nullptr) return E_POINTER;
    // With three filters, Next(2) gives 2 and S_OK, the following Next(2) gives 1 and S_FALSE, and
    // later ones give 0 and S_FALSE. Array entries past n are left unwritten. Each Moniker starts
    // with the one reference that passes to the caller.
    uint32_t n = 0;
    while (n < count && next_ < filters_.size()) monikers[n++] = new Moniker(filters_[next_++]);
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  std::vector<CategoryFilter> filters_;
  size_t next_ = 0;
};

class DeviceEnumerator final : public Object<ICreateDevEnum> {
 public:
  HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** out, uint32_t) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    std::vector<CategoryFilter> filters = CategoryFilters(category);
    // S_FALSE is a success code, so FAILED() does not catch it: callers compare with S_OK or test
    // the pointer.
    if (filters.empty()) return S_FALSE;
    *out = new EnumMoniker(std::move(filters));
    return S_OK;
  }
};

// Registered for the life of the process, as the system's own class is.
[[maybe_unused]] const uint32_t kFactoryCookie = kv::com::RegisterClassFactory(
    CLSID_SystemDeviceEnum, kv::com::MakeClassFactory([] { return new DeviceEnumerator; }).Get());

}  // namespace
}  // namespace kv::media
