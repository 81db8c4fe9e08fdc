// A stopwatch on the steady clock.
#pragma once

#include <chrono>
#include <optional>

// Runs from its construction.
class ZORInsStopwatch {
 public:
  // Runs again from zero.
  void Start() { *this = {}; }

  void Stop() {
    total_ = GetElapsed();
    running_since_.reset();
  }

  void Resume() {
    if (!running_since_) running_since_ = Clock::now();
  }

  std::chrono::microseconds GetElapsed() const {
    if (!running_since_) return total_;
    return total_ + std::chrono::floor<std::chrono::microseconds>(Clock::now() - *running_since_);
  }

  std::chrono::seconds GetElapsedSeconds() const {
    return std::chrono::floor<std::chrono::seconds>(GetElapsed());
  }

 private:
  using Clock = std::chrono::steady_clock;

  std::optional<Clock::time_point> running_since_ = Clock::now();
  std::chrono::microseconds total_{0};
};
