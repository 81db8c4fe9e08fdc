// An asynchronous object that gathers what it is given.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "webclient/callbacks.h"

namespace test {

class Receiver : public VEKHttpAsyncObject {
 public:
  struct Response {
    std::string body;
    receiveInfo last;
  };

  HRESULT ReceiveCallBack(int, receiveInfo* info) override {
    const std::unique_ptr<char[]> owner{info->data};
    const std::lock_guard lock{mutex_};
    if (info->data) {
      body_.append(info->data, info->size);
    } else {
      responses_.push_back({std::exchange(body_, {}), *info});
      ended_.notify_all();
    }
    return kOk;
  }

  // Waits for the next record without data.
  Response Next() {
    std::unique_lock lock{mutex_};
    ended_.wait(lock, [&] { return !responses_.empty(); });
    Response response = std::move(responses_.front());
    responses_.pop_front();
    return response;
  }

  bool HasEnded() {
    const std::lock_guard lock{mutex_};
    return !responses_.empty();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  std::string body_;
  std::deque<Response> responses_;
};

}  // namespace test
