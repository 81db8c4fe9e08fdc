#include "platform/jobs/job_scheduler.h"

#include <algorithm>
#include <system_error>
#include <utility>

std::unique_ptr<ZORSysJobScheduler> ZORSysJobScheduler::CreateScheduler() {
  std::unique_ptr<ZORSysJobScheduler> scheduler{new ZORSysJobScheduler};
  const unsigned count = std::max(1u, std::thread::hardware_concurrency());
  try {
    while (scheduler->threads_.size() < count)
      scheduler->threads_.emplace_back(&ZORSysJobScheduler::Work, scheduler.get());
  } catch (const std::system_error&) {
    // Fewer threads only make the work slower.
    if (scheduler->threads_.empty()) return nullptr;
  }
  return scheduler;
}

ZORSysJobScheduler::~ZORSysJobScheduler() {
  {
    const std::lock_guard lock{mutex_};
    stopping_ = true;
  }
  work_arrived_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ZORSysJobScheduler::Submit(std::unique_ptr<ZORSysJob> job) {
  {
    const std::lock_guard lock{mutex_};
    queue_.push_back(std::move(job));
    ++unfinished_;
  }
  work_arrived_.notify_one();
}

void ZORSysJobScheduler::WaitForIdle() {
  std::unique_lock lock{mutex_};
  became_idle_.wait(lock, [this] { return unfinished_ == 0; });
}

void ZORSysJobScheduler::Work() {
  std::unique_lock lock{mutex_};
  while (true) {
    work_arrived_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    std::unique_ptr<ZORSysJob> job = std::move(queue_.front());
    queue_.pop_front();

    lock.unlock();
    job->Run();
    job.reset();
    lock.lock();

    if (--unfinished_ == 0) became_idle_.notify_all();
  }
}
