// An in-process server for the creation tests: serves one class whose
// objects carry kTestServerTag, laid out as the test's Counter is.
#include "platform/com/class_factory.h"
#include "platform/com/object.h"
#include "platform/com/test_server_ids.h"

namespace {

class Tagged final : public kv::com::Object<ITestTagged> {
 public:
  int Tag() override { return kTestServerTag; }
};

class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IClassFactory && iid != IID_IUnknown) return *out = nullptr, E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }  // static object
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
    auto* object = new Tagged;
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT LockServer(int32_t) override { return S_OK; }
};

Factory factory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (clsid != kTestServerClass) return *out = nullptr, CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, out);
}
