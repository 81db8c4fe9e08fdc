// The base of objects that count their own references.
#pragma once

#include <atomic>

// The creator owns the first reference. A sole owner may also simply destroy the object.
class ZORSysRefCounter {
 public:
  ZORSysRefCounter() = default;
  virtual ~ZORSysRefCounter() = default;
  ZORSysRefCounter(const ZORSysRefCounter&) = delete;
  ZORSysRefCounter& operator=(const ZORSysRefCounter&) = delete;

  void AddRef() const { references_.fetch_add(1, std::memory_order_relaxed); }

  // Deletes the object with its last reference.
  void Release() const {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) <= 1) delete this;
  }

 private:
  mutable std::atomic<int> references_{1};
};
