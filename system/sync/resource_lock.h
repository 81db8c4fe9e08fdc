// The reader/writer lock.
#pragma once

#include "system/sync/mutex.h"
#include "system/sync/waiting_point.h"

// Any number of readers, or one writer. Unlike with std::shared_mutex, a reader may take further
// read holds and the writer further holds of both kinds; a mere reader that asks to write waits for
// ever. Works with std::lock_guard (to write) and std::shared_lock (to read).
class VEKResourceLock {
 public:
  explicit VEKResourceLock(unsigned char /*unused*/ = 0) {}

  void ReadLock();
  void ReadUnlock();
  void WriteLock();
  void WriteUnlock();

  void lock() { WriteLock(); }
  void unlock() { WriteUnlock(); }
  void lock_shared() { ReadLock(); }
  void unlock_shared() { ReadUnlock(); }

 private:
  VEKMutex mutex_;  // The writer keeps it; readers hold it only while they count.
  VEKWaitingPoint no_readers_;
  int read_holds_ = 0;
  int write_holds_ = 0;
};
