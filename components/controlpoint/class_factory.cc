// The library's one export: DllGetClassObject, serving the ControlPoint class.
#include "components/controlpoint/control_point.h"
#include "components/controlpoint/control_point_component.h"
#include "platform/com/class_factory.h"

namespace kv::controlpoint {
namespace {

class ComponentFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a static object: counting is not needed.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* component = new ControlPointComponent;
    const HRESULT hr = component->QueryInterface(iid, out);
    component->Release();
    return hr;
  }
  HRESULT LockServer(int32_t) override { return S_OK; }
};

ComponentFactory factory;

}  // namespace
}  // namespace kv::controlpoint

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!(clsid == CLSID_ControlPoint)) return CLASS_E_CLASSNOTAVAILABLE;
  return kv::controlpoint::factory.QueryInterface(iid, out);
}
