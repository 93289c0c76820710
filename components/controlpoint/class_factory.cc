// The library's one export: DllGetClassObject, serving the ControlPoint class.
#include "components/controlpoint/control_point.h"
#include "components/controlpoint/control_point_component.h"
#include "platform/com/class_factory.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!(clsid == CLSID_ControlPoint)) return CLASS_E_CLASSNOTAVAILABLE;
  // The temporary factory's own QueryInterface decides the status, so a caller may ask for
  // IID_IClassFactory, as CreateComponent does, and the reference it receives keeps the factory
  // alive.
  return kv::com::MakeClassFactory([] { return new kv::controlpoint::ControlPointComponent; })
      ->QueryInterface(iid, out);
}
