#include "webclient/threads/worker.h"

#include "webclient/driver/driver.h"

namespace http {

Worker::Worker(const char* name, const char* trace_channel)
    : VEKThreads{name}, trace_{ZORHttpDriver::_DriverID, trace_channel} {}

int Worker::Begin(void*) {
  while (alive_) {
    WaitForSingleEvent(&wake_up_, kNoTimeout);
    wake_up_.SetUnsignaled();
    if (alive_) RunJob();
  }
  return 0;
}

void Worker::StopThread() {
  alive_ = false;
  WakeUp();
  Join();
}

}  // namespace http
