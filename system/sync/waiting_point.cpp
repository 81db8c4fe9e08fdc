#include "system/sync/waiting_point.h"

#include "system/sync/threads.h"

int VEKWaitingPoint::Wait(int timeout_ms) {
  std::unique_lock lock{mutex_};
  if (open_) return 0;
  const VEKThreads::WaitingMark waiting;
  const auto released = [this, arrival = broadcasts_] { return broadcasts_ != arrival; };
  return WaitForCondition(released_, lock, timeout_ms, released) ? 0 : -1;
}

void VEKWaitingPoint::Broadcast() {
  const std::lock_guard lock{mutex_};
  ++broadcasts_;
  open_ = !auto_close_;
  released_.notify_all();
}

void VEKWaitingPoint::Reset() {
  const std::lock_guard lock{mutex_};
  open_ = false;
}
