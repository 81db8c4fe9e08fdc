#include "system/sync/semaphore.h"

#include <cstdlib>
#include <limits>

namespace {

constexpr int kLargestCount = std::numeric_limits<int>::max();

}  // namespace

ZORSysSemaphore* ZORSysSemaphore::ZORSysCreateSemaphore(int max, int initial, char kind) {
  if (max == kUnlimited) max = kLargestCount;
  if (initial < 0 || max < initial || (kind != kFixed && kind != kVariable)) return nullptr;
  return new ZORSysSemaphore{max, initial, static_cast<Kind>(kind)};
}

HRESULT ZORSysSemaphore::Wait() { return TimedWait(kNoTimeout); }

HRESULT ZORSysSemaphore::TimedWait(int timeout_ms) {
  if (timeout_ms < kNoTimeout) return kInvalidArgument;
  std::unique_lock lock{mutex_};
  if (!WaitForCondition(available_, lock, timeout_ms, [this] { return count_ > 0; })) return kFalse;
  --count_;
  return kOk;
}

HRESULT ZORSysSemaphore::Release() {
  const std::lock_guard lock{mutex_};
  if (count_ == max_) return kFail;
  ++count_;
  available_.notify_one();
  return kOk;
}

HRESULT ZORSysSemaphore::GetMaxCount(int& max) const {
  const std::lock_guard lock{mutex_};
  max = max_;
  return kOk;
}

HRESULT ZORSysSemaphore::IncreaseCount(int delta, int release) {
  if (kind_ != kVariable) return kNotImplemented;
  if (delta <= 0 || release > delta || release < -delta) return kFail;
  const std::lock_guard lock{mutex_};
  if (delta > kLargestCount - max_) return kFail;
  max_ += delta;
  count_ += std::abs(release);
  available_.notify_all();
  return kOk;
}

HRESULT ZORSysSemaphore::DecreaseCount(int delta) {
  if (kind_ != kVariable) return kNotImplemented;
  const std::lock_guard lock{mutex_};
  if (delta >= 0 || max_ + delta < 1 || count_ + delta < 0) return kFail;
  max_ += delta;
  count_ += delta;
  return kOk;
}

HRESULT ZORSysSemaphore::GetCurrentCount(int& count) const {
  if (kind_ != kVariable) return kNotImplemented;
  const std::lock_guard lock{mutex_};
  count = count_;
  return kOk;
}
