// A fixed pool of threads that runs jobs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ZORSysJob {
 public:
  virtual ~ZORSysJob() = default;
  virtual void Run() = 0;
};

// Jobs start in the order of submission. Every member may be called from any thread.
class ZORSysJobScheduler {
 public:
  // A pool with one thread for each processor; null when no thread can be started.
  static std::unique_ptr<ZORSysJobScheduler> CreateScheduler();

  // Runs the jobs still queued first.
  ~ZORSysJobScheduler();

  void Submit(std::unique_ptr<ZORSysJob> job);

  // Returns when every job has run and been destroyed. A job must not call it.
  void WaitForIdle();

 private:
  ZORSysJobScheduler() = default;
  void Work();

  std::mutex mutex_;
  std::condition_variable work_arrived_;
  std::condition_variable became_idle_;
  std::deque<std::unique_ptr<ZORSysJob>> queue_;
  std::size_t unfinished_ = 0;  // Queued or running.
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
