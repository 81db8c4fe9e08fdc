#include "system/sync/timer.h"

#include <pthread.h>
#include <sys/time.h>

namespace chrono = std::chrono;

namespace {

std::optional<chrono::nanoseconds> ReadClock(std::optional<clockid_t> clock) {
  timespec time;
  if (!clock || clock_gettime(*clock, &time) != 0) return std::nullopt;
  return chrono::seconds{time.tv_sec} + chrono::nanoseconds{time.tv_nsec};
}

template <typename Unit, typename Number>
int StoreTimeSince(chrono::steady_clock::time_point start, Number& number) {
  using Duration = chrono::duration<Number, Unit>;
  number = chrono::duration_cast<Duration>(chrono::steady_clock::now() - start).count();
  return 0;
}

// Takes the whole units out of `rest`.
template <typename Unit>
int TakeWhole(chrono::microseconds& rest) {
  const auto whole = chrono::duration_cast<Unit>(rest);
  rest -= whole;
  return static_cast<int>(whole.count());
}

}  // namespace

ZORSysTimer::ZORSysTimer() {
  if (clockid_t clock; pthread_getcpuclockid(pthread_self(), &clock) == 0) cpu_clock_ = clock;
  GetTime(nullptr, nullptr);
}

void ZORSysTimer::GetTime(long long* elapsed, long long* cpu) {
  constexpr chrono::microseconds kUnit{1};
  const auto time = chrono::steady_clock::now();
  // The clock of a thread that has ended cannot be read.
  const auto cpu_time = ReadClock(cpu_clock_).value_or(previous_cpu_);
  if (elapsed) *elapsed = (time - previous_time_) / kUnit;
  if (cpu) *cpu = (cpu_time - previous_cpu_) / kUnit;
  previous_time_ = time;
  previous_cpu_ = cpu_time;
}

int VEKSysElapseTime::GetElapse(double& microseconds) const {
  return StoreTimeSince<std::micro>(start_, microseconds);
}

int VEKSysElapseTime::GetElapse(unsigned long long& microseconds) const {
  return StoreTimeSince<std::micro>(start_, microseconds);
}

int VEKSysElapseTime::GetElapseNano(double& nanoseconds) const {
  return StoreTimeSince<std::nano>(start_, nanoseconds);
}

int VEKSysElapseTime::GetElapseNano(unsigned long long& nanoseconds) const {
  return StoreTimeSince<std::nano>(start_, nanoseconds);
}

void ZORSysTimerConvert(long long microseconds, ZORSysTimeParts* parts) {
  if (!parts) return;
  chrono::microseconds rest{microseconds};
  parts->weeks = TakeWhole<chrono::weeks>(rest);
  parts->days = TakeWhole<chrono::days>(rest);
  parts->hours = TakeWhole<chrono::hours>(rest);
  parts->minutes = TakeWhole<chrono::minutes>(rest);
  parts->seconds = TakeWhole<chrono::seconds>(rest);
  parts->milliseconds = TakeWhole<chrono::milliseconds>(rest);
  parts->microseconds = TakeWhole<chrono::microseconds>(rest);
}

int ZORSysTimerGetTimeOfDay(void* time_value, void* time_zone) {
  return gettimeofday(static_cast<timeval*>(time_value), time_zone);
}
