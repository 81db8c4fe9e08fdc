// Hands one answer from the user-interface thread to the engine thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

// An answer posted before anybody waits is kept; a second one replaces it.
template <typename Answer>
class AnswerChannel {
 public:
  void Post(Answer answer) {
    const std::lock_guard lock{mutex_};
    answer_ = answer;
    posted_.notify_one();
  }

  // Blocks until there is an answer, and takes it off the channel.
  Answer Wait() {
    std::unique_lock lock{mutex_};
    posted_.wait(lock, [this] { return answer_.has_value(); });
    return *std::exchange(answer_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::optional<Answer> answer_;
};
