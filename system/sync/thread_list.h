// The list of the thread objects of the process.
#pragma once

#include <memory>
#include <mutex>

#include "system/sync/mutex.h"

class VEKThreads;

class VEKListThreadsElem {
 public:
  explicit VEKListThreadsElem(VEKThreads* thread) : thread_{thread} {}

  VEKThreads* GetThread() const { return thread_; }
  VEKListThreadsElem* GetNext() const { return next_; }
  VEKListThreadsElem* GetPrev() const { return previous_; }
  void SetNext(VEKListThreadsElem* next) { next_ = next; }
  void SetPrev(VEKListThreadsElem* previous) { previous_ = previous; }

 private:
  VEKThreads* thread_;
  VEKListThreadsElem* next_ = nullptr;
  VEKListThreadsElem* previous_ = nullptr;
};

// Thread objects, which it does not own, in the order in which they were added.
class VEKListThreads {
 public:
  VEKListThreads() = default;
  ~VEKListThreads();

  // The list in which every thread object enters itself.
  static VEKListThreads& Main();

  // Makes the later calls thread-safe. Walking the elements never is.
  void CreateMutex();

  VEKListThreadsElem* GetFirst() const;
  void AddThread(VEKThreads* thread);
  // 0, or 1 when the thread is not in the list.
  int RemoveThread(VEKThreads* thread);
  VEKThreads* FindThread(unsigned long id) const;

 private:
  std::unique_lock<VEKMutex> Lock() const;

  VEKListThreadsElem* first_ = nullptr;
  VEKListThreadsElem* last_ = nullptr;
  std::unique_ptr<VEKMutex> mutex_;
};

extern "C" VEKListThreadsElem* GetFirstThreadsFromMainList();
