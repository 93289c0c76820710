/*
 * Holds the process's one control-point object and the start count behind a single mutex. A start
 * stops and drops the current object before it creates the next one, so two never discover side by
 * side through this global.
 */
#include "addon/session/component.h"

#include <mutex>

#include "platform/com/class_factory.h"
#include "platform/msgbox/message_box.h"

namespace {

std::mutex component_mutex;
kv::com::ComPtr<ControlPoint> control_point;
int32_t startCount = 0;

void StopLocked() {
  if (!control_point) return;
  control_point->StopDiscovery();
  control_point.Reset();
}

}  // namespace

bool StartComponent(ControlPointCallback* callback, bool counted) {
  std::unique_lock lock(component_mutex);
  StopLocked();
  if (counted) ++startCount;
  kv::com::ComPtr<ControlPoint> created;
  const HRESULT hr =
      CoCreateInstance(CLSID_ControlPoint, nullptr, CLSCTX_ALL, IID_ControlPoint, created.PutVoid(), kControlPointLibrary);
  if (FAILED(hr) || !created) {
    // The message box blocks until it is dismissed, so the mutex is given up first.
    lock.unlock();
    MessageBoxA(nullptr, kControlPointFailureText, nullptr, MB_OK);
    return false;
  }
  control_point = created;
  // component_mutex is not recursive: a call from the component back into these functions on this
  // thread would deadlock if it were still held. The reference in created keeps the object alive
  // meanwhile.
  lock.unlock();
  created->StartDiscovery(0);
  created->SetCallback(callback);
  return true;
}

void ReleaseComponent() {
  std::lock_guard lock(component_mutex);
  if (--startCount == 0) StopLocked();
}

kv::com::ComPtr<ControlPoint> CurrentControlPoint() {
  std::lock_guard lock(component_mutex);
  return control_point;
}
