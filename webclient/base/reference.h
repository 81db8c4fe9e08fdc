// One counted reference to a ZORSysRefCounter.
#pragma once

#include <utility>

namespace http {

template <typename T>
class Reference {
 public:
  Reference() = default;
  Reference(const Reference& other) : Reference{Share(other.object_)} {}
  Reference(Reference&& other) noexcept : object_{std::exchange(other.object_, nullptr)} {}
  Reference& operator=(Reference other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Reference() {
    if (object_) object_->Release();
  }

  // Takes over the caller's reference.
  static Reference Adopt(T* object) { return Reference{object}; }
  // Adds a reference of its own.
  static Reference Share(T* object) {
    if (object) object->AddRef();
    return Reference{object};
  }

  explicit operator bool() const { return object_ != nullptr; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  T* get() const { return object_; }

 private:
  explicit Reference(T* object) : object_{object} {}

  T* object_ = nullptr;
};

}  // namespace http
