#include "system/sync/mutex.h"

#include <atomic>
#include <mutex>

namespace {

// Never destroyed, so that exit handlers and threads that outlive main can still use it.
VEKMutex& GlobalMutex() {
  static auto& mutex = *new VEKMutex;
  return mutex;
}

void CreateMutexIfMissing(VEKMutex*& mutex) {
  const std::atomic_ref holder{mutex};
  if (holder.load()) return;
  const std::lock_guard lock{GlobalMutex()};
  if (!holder.load()) holder.store(new VEKMutex);
}

}  // namespace

VEKMutex VEKMutex::_mutexGlobal;

VEKMutex::VEKMutex(int locked, int recursive, int) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  if (recursive) pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (locked) Lock();
}

VEKMutex::~VEKMutex() { pthread_mutex_destroy(&mutex_); }

void VEKMutex::Lock() { pthread_mutex_lock(&mutex_); }

void VEKMutex::Unlock() { pthread_mutex_unlock(&mutex_); }

int VEKMutex::TryLock() { return pthread_mutex_trylock(&mutex_) == 0 ? 0 : 1; }

int VEKSysMTGlobalMutex(int operation, const char* name, int flags) {
  if (name || flags != 0) return -1;
  switch (operation) {
    case kLockGlobalMutex:
      GlobalMutex().Lock();
      return 1;
    case kUnlockGlobalMutex:
      GlobalMutex().Unlock();
      return 0;
    default:
      return -1;
  }
}

void ZORCreateMutex(VEKMutex*& mutex, unsigned mode) {
  if (mode == kCreateMutexAlways) mutex = new VEKMutex;
  if (mode == kCreateMutexIfMissing) CreateMutexIfMissing(mutex);
}

void ZORMemoryBarrier() { __sync_synchronize(); }
