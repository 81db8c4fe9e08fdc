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

// Whether a failed task or finishing step fails every result after it, or only its own.
enum class FailureReach { kLaterResults, kItselfOnly };

// One thread, the owner, calls every member. Tasks run on the workers and must neither log nor
// call back into the engine: only the owner may, once it has taken a result. At most `window`
// results wait to be taken, queued or done, so that what waits stays small. With one worker no
// thread is started and Take runs each task itself, as the owner would have done without this.
//
// A finishing step, when given, runs on the results one at a time and in their order, on whichever
// worker finds the next one done, before they can be taken. With FailureReach::kLaterResults, once
// a task or a step has failed, no later result is finished: each of them fails as that one did.
template <typename Result>
class OrderedWork {
 public:
  // The token is stopped when the owner no longer waits for any result.
  using Task = std::function<Result(std::stop_token)>;
  // Runs on a worker too, and neither logs nor calls back.
  using Finish = std::function<void(Result&)>;

  OrderedWork(unsigned workers, std::size_t window, Finish finish = nullptr,
              FailureReach reach = FailureReach::kLaterResults);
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
    // Set under the lock only: the owner frees a finished slot as soon as it sees it.
    bool finished = false;
  };

  void Push(Slot slot);
  void Work();
  void Run(Slot& slot, std::stop_token stop);
  // Finishes the done slots in their order unless another worker is at it; `lock` is held on entry
  // and on return.
  void FinishInOrder(std::unique_lock<std::mutex>& lock);
  // On the one thread that finishes, with the lock open.
  void FinishOne(Slot& slot);

  std::size_t window_;
  Finish finish_;
  FailureReach reach_;
  std::size_t waiting_ = 0;  // Slots given and not taken: the owner's own count.
  std::stop_source stop_;
  std::mutex mutex_;
  std::condition_variable work_arrived_;
  std::condition_variable oldest_done_;
  std::deque<Slot> slots_;      // The oldest not taken first.
  std::size_t first_ = 0;       // The number of the oldest slot, counted from the first ever given.
  std::size_t next_ = 0;        // The number of the next slot for a worker to look at.
  std::size_t unfinished_ = 0;  // The number of the oldest slot not finished.
  bool finishing_ = false;      // Whether a worker is finishing slots.
  // Touched by the finishing thread alone; never set when a failure reaches itself only.
  std::exception_ptr first_failure_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

template <typename Result>
OrderedWork<Result>::OrderedWork(unsigned workers, std::size_t window, Finish finish,
                                 FailureReach reach)
    : window_{window}, finish_{std::move(finish)}, reach_{reach} {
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
  {
    const std::lock_guard lock{mutex_};
    slots_.push_back(std::move(slot));
    ++waiting_;
  }
  // A slot is finished only once a worker has looked at it, a done one too.
  work_arrived_.notify_one();
}

template <typename Result>
Result OrderedWork<Result>::Take() {
  std::unique_lock lock{mutex_};
  Slot& oldest = slots_.front();
  if (threads_.empty()) {
    if (!oldest.done) Run(oldest, stop_.get_token());
    FinishOne(oldest);
    oldest.finished = true;
    ++unfinished_;
  } else {
    oldest_done_.wait(lock, [&oldest] { return oldest.finished; });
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
    // A result that the owner gave is done from the start, and may be the next to finish.
    if (!slots_[number - first_].done) {
      Slot running;
      running.task = std::move(slots_[number - first_].task);
      lock.unlock();
      Run(running, stop_.get_token());
      lock.lock();
      // Only a finished slot is taken, so this one is still there.
      slots_[number - first_] = std::move(running);
    }
    FinishInOrder(lock);
  }
}

template <typename Result>
void OrderedWork<Result>::FinishInOrder(std::unique_lock<std::mutex>& lock) {
  if (finishing_) return;
  finishing_ = true;
  while (!stopping_ && unfinished_ < first_ + slots_.size() && slots_[unfinished_ - first_].done) {
    // Nothing takes a slot that is not finished, but the owner may add slots meanwhile: the
    // finishing works on a copy of its own.
    const std::size_t number = unfinished_;
    Slot finishing = std::move(slots_[number - first_]);
    lock.unlock();
    FinishOne(finishing);
    lock.lock();
    finishing.finished = true;
    slots_[number - first_] = std::move(finishing);
    ++unfinished_;
    if (number == first_) oldest_done_.notify_one();
  }
  finishing_ = false;
}

template <typename Result>
void OrderedWork<Result>::FinishOne(Slot& slot) {
  if (!finish_) return;
  if (!slot.failure && first_failure_) {
    slot.failure = first_failure_;
    slot.result.reset();
  } else if (!slot.failure) {
    try {
      finish_(*slot.result);
    } catch (...) {
      slot.failure = std::current_exception();
      slot.result.reset();
    }
  }
  if (slot.failure && !first_failure_ && reach_ == FailureReach::kLaterResults) {
    first_failure_ = slot.failure;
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
