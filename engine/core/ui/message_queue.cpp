#include "engine/core/ui/message_queue.h"

std::unique_ptr<ZORInsMessage> ZORInsMessageQueue::Pop() {
  std::unique_lock lock{mutex_};
  appended_.wait(lock, [this] { return !messages_.empty(); });
  std::unique_ptr<ZORInsMessage> oldest = std::move(messages_.front());
  messages_.pop_front();
  return oldest;
}

void ZORInsMessageQueue::Append(std::unique_ptr<ZORInsMessage> message) {
  const std::lock_guard lock{mutex_};
  messages_.push_back(std::move(message));
  appended_.notify_one();
}
