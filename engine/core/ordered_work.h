// Tasks done on worker threads, their results taken in the order in which the tasks were given.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// One thread, the owner, calls every member. Tasks run on the workers and must neither log nor
// call back into the engine: only the owner may, once it has taken a result. At most `window`
// results wait to be taken, queued or done, so that what waits stays small. With one worker no
// thread is started and Take runs each task itself, as the owner would have done without this.
template <typename Result>
class OrderedWork {
 public:
  // The token is stopped when the owner no longer waits for any result.
  using Task = std::function<Result(std::stop_token)>;

  OrderedWork(unsigned workers, std::size_t window);
  // Drops the tasks that have not started and waits for the running ones.
  ~OrderedWork();

  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // False when Take must come before the next Add.
  bool HasRoom() const { return waiting_ < window_; }
  bool empty() const { return waiting_ == 0; }

  void Add(Task task);
  // A result that needs no work, or a failure that Take throws, in its turn.
  void AddResult(Result result);
  void AddFailure(std::exception_ptr failure);

  // Waits for the result of the oldest task not yet taken, or throws what that task threw. Must
  // not be called when empty.
  Result Take();

 private:
  struct Slot {
    Task task;
    std::optional<Result> result;
    std::exception_ptr failure;
    bool done = false;
  };

  void Push(Slot slot);
  void Work();
  void Run(Slot& slot, std::stop_token stop);

  std::size_t window_;
  std::size_t waiting_ = 0;  // Slots given and not taken: the owner's own count.
  std::stop_source stop_;
  std::mutex mutex_;
  std::condition_variable work_arrived_;
  std::condition_variable oldest_done_;
  std::deque<Slot> slots_;  // The oldest not taken first.
  std::size_t first_ = 0;   // The number of the oldest slot, counted from the first ever given.
  std::size_t next_ = 0;    // The number of the next slot for a worker to look at.
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

template <typename Result>
OrderedWork<Result>::OrderedWork(unsigned workers, std::size_t window) : window_{window} {
  try {
    while (workers > 1 && threads_.size() < workers)
      threads_.emplace_back(&OrderedWork::Work, this);
  } catch (const std::system_error&) {
    // Fewer threads only make the work slower.
  }
  if (threads_.empty()) window_ = 1;
}

template <typename Result>
OrderedWork<Result>::~OrderedWork() {
  {
    const std::lock_guard lock{mutex_};
    stopping_ = true;
  }
  stop_.request_stop();
  work_arrived_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

template <typename Result>
void OrderedWork<Result>::Add(Task task) {
  Slot slot;
  slot.task = std::move(task);
  Push(std::move(slot));
  work_arrived_.notify_one();
}

template <typename Result>
void OrderedWork<Result>::AddResult(Result result) {
  Slot slot;
  slot.result = std::move(result);
  slot.done = true;
  Push(std::move(slot));
}

template <typename Result>
void OrderedWork<Result>::AddFailure(std::exception_ptr failure) {
  Slot slot;
  slot.failure = std::move(failure);
  slot.done = true;
  Push(std::move(slot));
}

template <typename Result>
void OrderedWork<Result>::Push(Slot slot) {
  const std::lock_guard lock{mutex_};
  slots_.push_back(std::move(slot));
  ++waiting_;
}

template <typename Result>
Result OrderedWork<Result>::Take() {
  std::unique_lock lock{mutex_};
  Slot& oldest = slots_.front();
  if (threads_.empty()) {
    if (!oldest.done) Run(oldest, stop_.get_token());
  } else {
    oldest_done_.wait(lock, [&oldest] { return oldest.done; });
  }
  Slot slot = std::move(oldest);
  slots_.pop_front();
  ++first_;
  next_ = std::max(next_, first_);  // A worker may not yet have looked at a slot that was done.
  --waiting_;
  lock.unlock();
  if (slot.failure) std::rethrow_exception(slot.failure);
  return std::move(*slot.result);
}

template <typename Result>
void OrderedWork<Result>::Work() {
  std::unique_lock lock{mutex_};
  while (true) {
    work_arrived_.wait(lock, [this] { return stopping_ || next_ < first_ + slots_.size(); });
    if (stopping_) return;
    const std::size_t number = next_++;
    if (slots_[number - first_].done) continue;
    Slot running;
    running.task = std::move(slots_[number - first_].task);
    lock.unlock();
    Run(running, stop_.get_token());
    lock.lock();
    // Only a done slot is taken, so this one is still there.
    slots_[number - first_] = std::move(running);
    if (number == first_) oldest_done_.notify_one();
  }
}

template <typename Result>
void OrderedWork<Result>::Run(Slot& slot, std::stop_token stop) {
  try {
    slot.result = slot.task(std::move(stop));
  } catch (...) {
    slot.failure = std::current_exception();
  }
  slot.task = nullptr;
  slot.done = true;
}
