// The one thread that writes to a bundle's file and changes its list files, so that neither needs
// a lock.
#pragma once

#include <memory>

#include "system/result.h"
#include "system/sync/data_queue.h"
#include "system/sync/threads.h"

class ZORSysBundleLightJob {
 public:
  virtual ~ZORSysBundleLightJob() = default;
  virtual void Run() = 0;
};

// Runs jobs in the order in which they were pushed.
class UtilityThread {
 public:
  ~UtilityThread() { End(); }

  HRESULT Start();
  bool IsRunning() const { return running_; }

  // These two need the thread running, and may be called from any other thread.
  void Push(std::unique_ptr<ZORSysBundleLightJob> job);
  // Returns when every job pushed so far has run and been destroyed.
  void Wait();

  // Runs the jobs still queued first.
  void End();

 private:
  static int UtilityThreadFunction(void* self);

  // Holds the jobs, which it owns, and last the address of this object as the request to stop.
  ZORSysTSDataQueue queue_;
  VEKThreads thread_{nullptr, this};
  bool running_ = false;
};
