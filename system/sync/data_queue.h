// The queue through which threads hand work to each other.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "system/sync/ref_counter.h"
#include "system/sync/timeout.h"

// First in, first out, for any number of threads. Items are never read or freed, not even those
// left at destruction.
class ZORSysTSDataQueue : public ZORSysRefCounter {
 public:
  // The results of PushFirst and PopLast.
  enum Outcome { kError = -1, kTimedOut = 0, kDone = 1 };
  static constexpr int kUnbounded = 0;

  // The caller owns the first reference. Null for a negative `max`.
  static ZORSysTSDataQueue* CreateEmptyQueue(bool blocking, int max);

  // Until Init, the queue is unbounded and does not block. False for a negative `max`.
  bool Init(bool blocking, int max);

  // Appends `item`, which must not be null. A full queue that does not block times out at once.
  int PushFirst(void* item, int timeout_ms = kNoTimeout);
  // Takes the oldest item, or stores null. An empty queue that does not block answers kError.
  int PopLast(void** item, int timeout_ms = kNoTimeout);

  int GetCount() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable has_item_;
  std::condition_variable has_room_;
  std::deque<void*> items_;
  bool blocking_ = false;
  int max_ = kUnbounded;
};
