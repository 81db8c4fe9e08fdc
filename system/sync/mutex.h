// Mutual exclusion: the mutex, the process-global mutex and lazy creation.
#pragma once

#include <pthread.h>

// Works with std::lock_guard and std::unique_lock.
class VEKMutex {
 public:
  // With `locked`, the calling thread holds the new mutex.
  explicit VEKMutex(int locked = 0, int recursive = 1, int /*unused*/ = 0);
  ~VEKMutex();
  VEKMutex(const VEKMutex&) = delete;
  VEKMutex& operator=(const VEKMutex&) = delete;

  void Lock();
  void Unlock();
  // 0 when the lock was taken, 1 when it is held. Never blocks.
  int TryLock();

  void lock() { Lock(); }
  void unlock() { Unlock(); }

  static constexpr auto LockF = &VEKMutex::Lock;
  static constexpr auto UnlockF = &VEKMutex::Unlock;
  static constexpr auto TryLockF = &VEKMutex::TryLock;

  // Recursive, and another object than the mutex of VEKSysMTGlobalMutex.
  static VEKMutex _mutexGlobal;

 private:
  pthread_mutex_t mutex_;
};

// A mutex that is always recursive, for static objects.
class VEKSmartMutex : public VEKMutex {
 public:
  explicit VEKSmartMutex(int /*unused*/ = 0) {}
};

enum VEKGlobalMutexOperation { kLockGlobalMutex = 1, kUnlockGlobalMutex = 2 };

// Locks (answering 1) or unlocks (answering 0) the process-global recursive mutex. Another
// operation, a name or flags do nothing and give -1.
int VEKSysMTGlobalMutex(int operation, const char* name = nullptr, int flags = 0);

enum ZORCreateMutexMode : unsigned { kCreateMutexAlways = 0, kCreateMutexIfMissing = 1 };

// Stores a new recursive mutex, which the caller owns. Threads may race with kCreateMutexIfMissing.
void ZORCreateMutex(VEKMutex*& mutex, unsigned mode);

void ZORMemoryBarrier();
