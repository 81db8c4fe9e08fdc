// A thread that sleeps between jobs.
#pragma once

#include <atomic>

#include "system/sync/event.h"
#include "system/sync/threads.h"
#include "webclient/base/trace.h"

namespace http {

class Worker : public VEKThreads {
 public:
  int Begin(void* /*unused*/) final;

  // Ends the thread after its current job, and waits for that.
  void StopThread();
  bool IsRuning() const { return alive_; }

 protected:
  Worker(const char* name, const char* trace_channel);

  void WakeUp() { wake_up_.SetSignaled(); }
  // Ends by giving the thread back to its pool, from where the next job can come at any moment.
  virtual void RunJob() = 0;

  const Trace trace_;

 private:
  VEKEvent wake_up_;
  std::atomic<bool> alive_ = true;
};

}  // namespace http
