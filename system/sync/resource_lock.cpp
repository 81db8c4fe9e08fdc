#include "system/sync/resource_lock.h"

#include <mutex>

void VEKResourceLock::ReadLock() {
  const std::lock_guard lock{mutex_};
  ++read_holds_;
}

void VEKResourceLock::ReadUnlock() {
  const std::lock_guard lock{mutex_};
  if (--read_holds_ == 0) no_readers_.Broadcast();
}

void VEKResourceLock::WriteLock() {
  mutex_.Lock();
  // Whoever finds a write hold here is that writer, and any read holds are its own.
  while (read_holds_ > 0 && write_holds_ == 0) {
    no_readers_.Reset();
    mutex_.Unlock();
    no_readers_.Wait();
    mutex_.Lock();
  }
  ++write_holds_;
}

void VEKResourceLock::WriteUnlock() {
  --write_holds_;
  mutex_.Unlock();
}
