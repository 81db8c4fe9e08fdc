// A gate at which threads sleep until it is opened.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "system/sync/timeout.h"

class VEKWaitingPoint {
 public:
  explicit VEKWaitingPoint(int auto_close = 0, int closed = 1)
      : auto_close_{auto_close != 0}, open_{closed == 0} {}

  // 0 when the gate was open or a broadcast released the caller, -1 on time-out.
  int Wait(int timeout_ms = kNoTimeout);
  // Releases the threads that wait now. The gate then stays open, unless it closes automatically.
  void Broadcast();
  // Closes the gate.
  void Reset();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::uint64_t broadcasts_ = 0;
  const bool auto_close_;
  bool open_;
};
