// The reference-counted objects behind the XML interfaces.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "system/sync/ref_counter.h"

// Identifies an implementation of an interface.
struct GUID {
  std::array<std::uint32_t, 4> words;

  bool operator==(const GUID&) const = default;
};

// The base of every interface.
class VEKBaseUnknown : public ZORSysRefCounter {};

// Holds one reference to an object, or none.
template <typename Interface>
class VEKVar {
 public:
  VEKVar() = default;
  // Empty when `object` does not have the interface.
  explicit VEKVar(VEKBaseUnknown* object) : object_{dynamic_cast<Interface*>(object)} {
    if (object_ != nullptr) object_->AddRef();
  }
  VEKVar(const VEKVar& other) : VEKVar{other.object_} {}
  VEKVar& operator=(VEKVar other) {
    std::swap(object_, other.object_);
    return *this;
  }
  ~VEKVar() {
    if (object_ != nullptr) object_->Release();
  }

  // The only reference to a new object.
  template <typename Implementation = Interface, typename... Arguments>
  static VEKVar Make(Arguments&&... arguments) {
    VEKVar made;
    made.object_ = new Implementation{std::forward<Arguments>(arguments)...};
    return made;
  }

  // Holds `object` from now on if it has the interface, and nothing otherwise.
  void __CastTo(VEKBaseUnknown* object) { *this = VEKVar{object}; }

  explicit operator bool() const { return object_ != nullptr; }
  Interface* operator->() const { return object_; }
  Interface* get() const { return object_; }

 private:
  Interface* object_ = nullptr;
};
