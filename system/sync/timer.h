// Measuring spans of time. Setting the system clock does not disturb the measures.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>

// Measures elapsed time, and the processor time of the thread that made it.
class ZORSysTimer {
 public:
  ZORSysTimer();

  // Stores the microseconds since the previous call or the construction. Either may be null.
  void GetTime(long long* elapsed, long long* cpu);

 private:
  std::optional<clockid_t> cpu_clock_;
  std::chrono::steady_clock::time_point previous_time_;
  std::chrono::nanoseconds previous_cpu_{};
};

// A stopwatch that starts when it is made. The readings answer 0.
class VEKSysElapseTime {
 public:
  void Reset() { start_ = std::chrono::steady_clock::now(); }

  int GetElapse(double& microseconds) const;
  int GetElapse(unsigned long long& microseconds) const;
  int GetElapseNano(double& nanoseconds) const;
  int GetElapseNano(unsigned long long& nanoseconds) const;

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

struct ZORSysTimeParts {
  int weeks;
  int days;
  int hours;
  int minutes;
  int seconds;
  int milliseconds;
  int microseconds;
};

extern "C" {

void ZORSysTimerConvert(long long microseconds, ZORSysTimeParts* parts);

// Takes the arguments of gettimeofday(2) and gives its result.
int ZORSysTimerGetTimeOfDay(void* time_value, void* time_zone);
}
