// The queue that carries messages to the user-interface thread, first in, first out.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/core/ui/message.h"

class ZORInsMessageQueue {
 public:
  template <typename Message, typename... Arguments>
  void Push(Arguments&&... arguments) {
    Append(std::make_unique<Message>(std::forward<Arguments>(arguments)...));
  }

  // Blocks until there is a message.
  std::unique_ptr<ZORInsMessage> Pop();

 private:
  void Append(std::unique_ptr<ZORInsMessage> message);

  std::mutex mutex_;
  std::condition_variable appended_;
  std::deque<std::unique_ptr<ZORInsMessage>> messages_;
};
