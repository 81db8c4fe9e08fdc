#include "system/sync/data_queue.h"

#include <memory>

ZORSysTSDataQueue* ZORSysTSDataQueue::CreateEmptyQueue(bool blocking, int max) {
  auto queue = std::make_unique<ZORSysTSDataQueue>();
  return queue->Init(blocking, max) ? queue.release() : nullptr;
}

bool ZORSysTSDataQueue::Init(bool blocking, int max) {
  if (max < 0) return false;
  blocking_ = blocking;
  max_ = max;
  return true;
}

int ZORSysTSDataQueue::PushFirst(void* item, int timeout_ms) {
  if (!item) return kError;
  std::unique_lock lock{mutex_};
  if (max_ != kUnbounded) {
    if (!blocking_) timeout_ms = 0;
    if (timeout_ms < kNoTimeout) return kError;
    const auto has_room = [this] { return std::ssize(items_) < max_; };
    if (!WaitForCondition(has_room_, lock, timeout_ms, has_room)) return kTimedOut;
  }
  items_.push_back(item);
  // Under the mutex, because the thread that takes the item may delete the queue.
  has_item_.notify_one();
  return kDone;
}

int ZORSysTSDataQueue::PopLast(void** item, int timeout_ms) {
  if (!item) return kError;
  *item = nullptr;
  std::unique_lock lock{mutex_};
  if (blocking_) {
    if (timeout_ms < kNoTimeout) return kError;
    const auto has_item = [this] { return !items_.empty(); };
    if (!WaitForCondition(has_item_, lock, timeout_ms, has_item)) return kTimedOut;
  }
  if (items_.empty()) return kError;
  *item = items_.front();
  items_.pop_front();
  has_room_.notify_one();
  return kDone;
}

int ZORSysTSDataQueue::GetCount() const {
  const std::lock_guard lock{mutex_};
  return static_cast<int>(items_.size());
}
