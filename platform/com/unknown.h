// IUnknown, the base of every interface, and the two helpers our own code
// uses with it: RefCounted (an atomic reference count for implementations)
// and ComPtr (an owning pointer that releases what it holds).
//
// Interfaces are abstract classes whose virtual methods stand in the slot
// order of their interface; IUnknown's three come first. Each interface
// names its identifier in a static member kIid, through which
// kv::com::Object (object.h) implements IUnknown for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

namespace kv::com {

// Implements AddRef and Release for a class deriving from one or more
// interfaces: Release deletes the object when the count reaches 0. The
// count starts at 1 (the creator's reference).
class RefCount {
 public:
  uint32_t Increment() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Returns the new count; 0 means the caller must delete the object.
  uint32_t Decrement() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<uint32_t> count_{1};
};

// Owning interface pointer: holds one reference and releases it.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes over a reference the caller already holds.
  static ComPtr Adopt(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  // Takes a new reference on p.
  static ComPtr Share(T* p) {
    if (p != nullptr) p->AddRef();
    return Adopt(p);
  }
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Releases what is held and returns the address for an out-parameter.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  // Gives up ownership without releasing.
  T* Detach() { return std::exchange(p_, nullptr); }

  // QueryInterface for the interface U (by its U::kIid); null on failure.
  template <typename U>
  ComPtr<U> As() const {
    ComPtr<U> r;
    if (p_ != nullptr) p_->QueryInterface(U::kIid, r.PutVoid());
    return r;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace kv::com
