// Object: IUnknown implemented once, for a heap-allocated class deriving
// from one or more interfaces.
//
//   class Pin final : public kv::com::Object<IPin, IElementPin> { ... };
//
// Each interface names its identifier in a static member,
//   static constexpr const IID& kIid = IID_IPin;
// which adds nothing to its layout: seen as an I*, an Object<..., I, ...> is
// laid out as I is, IUnknown's three slots first. Object's own virtual
// members (QueryExtra, the destructor) come after every slot of the first
// interface.
//
// QueryInterface answers IID_IUnknown with the first interface, each
// interface's kIid with that interface, and then whatever QueryExtra gives;
// the bases of an interface (IFilterGraph under IGraphBuilder) are answered
// only through QueryExtra. The count is atomic and starts at 1 (the
// creator's reference); Release deletes the object at 0 through the virtual
// destructor. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/com/unknown.h"

namespace kv::com {

template <typename First, typename... Rest>
class Object : public First, public Rest... {
 public:
  // E_POINTER for a null out; otherwise *out is the interface with a new
  // reference, or null with E_NOINTERFACE.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    void* found = iid == IID_IUnknown ? static_cast<First*>(this) : Find(iid);
    if (found == nullptr) found = QueryExtra(iid);
    *out = found;
    if (found == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return refs_.Increment(); }
  uint32_t Release() override {
    const uint32_t count = refs_.Decrement();
    if (count == 0) {
      // Back to 1, so that a reference taken and dropped while the object
      // is destroyed cannot start the destruction again.
      refs_.Increment();
      delete this;
    }
    return count;
  }

 protected:
  virtual ~Object() = default;
  // Another interface the class answers (for iid), or null. Overrides
  // return the interface pointer; QueryInterface adds the reference.
  virtual void* QueryExtra(REFIID) { return nullptr; }

 private:
  void* Find(REFIID iid) {
    if (iid == First::kIid) return static_cast<First*>(this);
    void* found = nullptr;
    (void)((iid == Rest::kIid && (found = static_cast<Rest*>(this)) != nullptr) || ...);
    return found;
  }

  RefCount refs_;
};

}  // namespace kv::com
