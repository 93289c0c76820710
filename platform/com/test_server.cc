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

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (clsid != kTestServerClass) return *out = nullptr, CLASS_E_CLASSNOTAVAILABLE;
  return kv::com::MakeClassFactory([] { return new Tagged; })->QueryInterface(iid, out);
}
