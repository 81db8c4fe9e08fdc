// Manual-reset events, waited on alone or together.
#pragma once

#include <vector>

#include "system/sync/timeout.h"

inline constexpr int VEK_MAXIMUM_WAIT_EVENTS = 1000;

enum VEKWaitResult { kWaitSignaled = 0, kWaitFailed = 1000, kWaitTimedOut = 1001 };

// Stays signalled, for every waiter, until SetUnsignaled.
class VEKEvent {
 public:
  explicit VEKEvent(bool signaled = false) : signaled_{signaled} {}
  ~VEKEvent();
  VEKEvent(const VEKEvent&) = delete;
  VEKEvent& operator=(const VEKEvent&) = delete;

  void SetSignaled();
  void SetUnsignaled();

 private:
  class Wait;
  friend int WaitForMultipleEvents(int, VEKEvent**, int, int);

  std::vector<Wait*> waits_;
  bool signaled_;
};

// The caller owns the event.
VEKEvent* CreateVEKEvent(int signaled);

// With `wait_all`: kWaitSignaled once all are signalled at the same time, or kWaitTimedOut.
// Without: the index of the event that ended the wait, or kWaitFailed on time-out.
// A null event or a count outside 1 to VEK_MAXIMUM_WAIT_EVENTS gives kWaitFailed.
int WaitForMultipleEvents(int count, VEKEvent** events, int wait_all, int timeout_ms);

// kWaitSignaled or kWaitTimedOut; kWaitFailed for a null event.
int WaitForSingleEvent(VEKEvent* event, int timeout_ms);
