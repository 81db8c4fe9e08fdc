#include "system/sync/event.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <span>

namespace {

// One mutex for all events lets a wait see several of them at one instant. Each wait has its own
// condition, so a signal wakes only the threads that it concerns.
constinit std::mutex events_mutex;

}  // namespace

// One waiting call, registered with its events while it lives. Needs events_mutex throughout.
class VEKEvent::Wait {
 public:
  Wait(std::span<VEKEvent*> events, bool wait_all)
      : events_{events.begin(), events.end()}, missing_{wait_all ? std::ssize(events) : 1} {
    for (VEKEvent* event : events_) {
      event->waits_.push_back(this);
      if (event->signaled_) Credit(event);
    }
  }

  ~Wait() {
    for (VEKEvent* event : events_)
      if (event) std::erase(event->waits_, this);
  }

  void Credit(const VEKEvent* event) {
    if (--missing_ != 0 || completed_by_) return;
    completed_by_ = std::ranges::find(events_, event) - events_.begin();
    completed_.notify_one();
  }

  void Debit() { ++missing_; }

  void Forget(VEKEvent* event) { std::ranges::replace(events_, event, nullptr); }

  // The index of the event that completed the wait; nothing on time-out.
  std::optional<int> Sleep(std::unique_lock<std::mutex>& lock, int timeout_ms) {
    WaitForCondition(completed_, lock, timeout_ms, [this] { return completed_by_.has_value(); });
    return completed_by_;
  }

 private:
  std::vector<VEKEvent*> events_;
  std::ptrdiff_t missing_;
  std::optional<int> completed_by_;
  std::condition_variable completed_;
};

VEKEvent::~VEKEvent() {
  std::unique_lock lock{events_mutex};
  if (waits_.empty()) return;
  for (Wait* wait : waits_) wait->Forget(this);
  lock.unlock();
  std::fputs("\n\nVEKEventImpl::~VEKEventImpl error !! Some waiters waits !!!!\n\n", stderr);
}

void VEKEvent::SetSignaled() {
  const std::lock_guard lock{events_mutex};
  if (signaled_) return;
  signaled_ = true;
  for (Wait* wait : waits_) wait->Credit(this);
}

void VEKEvent::SetUnsignaled() {
  const std::lock_guard lock{events_mutex};
  if (!signaled_) return;
  signaled_ = false;
  for (Wait* wait : waits_) wait->Debit();
}

VEKEvent* CreateVEKEvent(int signaled) { return new VEKEvent{signaled != 0}; }

int WaitForMultipleEvents(int count, VEKEvent** events, int wait_all, int timeout_ms) {
  if (!events || count < 1 || count > VEK_MAXIMUM_WAIT_EVENTS) return kWaitFailed;
  const std::span awaited{events, events + count};
  if (std::ranges::count(awaited, nullptr) > 0) return kWaitFailed;

  std::unique_lock lock{events_mutex};
  const std::optional<int> index = VEKEvent::Wait{awaited, wait_all != 0}.Sleep(lock, timeout_ms);
  if (wait_all) return index ? kWaitSignaled : kWaitTimedOut;
  return index.value_or(kWaitFailed);
}

int WaitForSingleEvent(VEKEvent* event, int timeout_ms) {
  return WaitForMultipleEvents(1, &event, true, timeout_ms);
}
