// Time-outs, which every waiting call takes in milliseconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

inline constexpr int kNoTimeout = -1;

// Sleeps until `ready` holds; false when the time-out comes first. Setting the system clock neither
// stretches nor shortens the wait.
template <typename Predicate>
bool WaitForCondition(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                      int timeout_ms, Predicate ready) {
  if (timeout_ms == kNoTimeout) {
    condition.wait(lock, ready);
    return true;
  }
  if (timeout_ms <= 0) return ready();
  return condition.wait_for(lock, std::chrono::milliseconds{timeout_ms}, ready);
}
