// Counting semaphores with a maximum.
#pragma once

#include <condition_variable>
#include <mutex>

#include "system/result.h"
#include "system/sync/timeout.h"

class ZORSysSemaphore {
 public:
  enum Kind : char { kFixed = 0, kVariable = 1 };
  static constexpr int kUnlimited = -1;

  // The caller owns the semaphore. Null for an unknown kind, or unless 0 <= initial <= max.
  static ZORSysSemaphore* ZORSysCreateSemaphore(int max, int initial, char kind);

  HRESULT Wait();
  // kOk when a unit was taken, kFalse on time-out.
  HRESULT TimedWait(int timeout_ms);
  // kFail when the count is at its maximum.
  HRESULT Release();
  HRESULT GetMaxCount(int& max) const;

  // The calls below answer kNotImplemented on the fixed kind, and kFail for numbers out of range.

  // Raises the maximum by `delta` > 0 and the count by the magnitude of `release`, at most `delta`.
  HRESULT IncreaseCount(int delta, int release);
  // Adds `delta` < 0 to the maximum, which stays positive, and to the count.
  HRESULT DecreaseCount(int delta);
  HRESULT GetCurrentCount(int& count) const;

 private:
  ZORSysSemaphore(int max, int initial, Kind kind) : kind_{kind}, max_{max}, count_{initial} {}

  const Kind kind_;
  mutable std::mutex mutex_;
  std::condition_variable available_;
  int max_;
  int count_;
};
