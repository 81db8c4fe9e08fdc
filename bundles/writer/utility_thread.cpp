#include "bundles/writer/utility_thread.h"

#include <utility>

#include "system/sync/event.h"

namespace {

class SignalJob final : public ZORSysBundleLightJob {
 public:
  explicit SignalJob(std::shared_ptr<VEKEvent> event) : event_{std::move(event)} {}
  void Run() override { event_->SetSignaled(); }

 private:
  std::shared_ptr<VEKEvent> event_;
};

}  // namespace

HRESULT UtilityThread::Start() {
  queue_.Init(/*blocking=*/true, ZORSysTSDataQueue::kUnbounded);
  thread_.SetFunction(UtilityThreadFunction);
  running_ = thread_.Run() == 0;
  return running_ ? kOk : kFail;
}

void UtilityThread::Push(std::unique_ptr<ZORSysBundleLightJob> job) {
  queue_.PushFirst(job.release());
}

void UtilityThread::Wait() {
  const auto reached = std::make_shared<VEKEvent>();
  Push(std::make_unique<SignalJob>(reached));
  WaitForSingleEvent(reached.get(), kNoTimeout);
}

void UtilityThread::End() {
  if (!std::exchange(running_, false)) return;
  queue_.PushFirst(this);
  thread_.Join();
}

int UtilityThread::UtilityThreadFunction(void* self) {
  ZORSysTSDataQueue& queue = static_cast<UtilityThread*>(self)->queue_;
  void* item = nullptr;
  while (queue.PopLast(&item) == ZORSysTSDataQueue::kDone && item != self)
    std::unique_ptr<ZORSysBundleLightJob>(static_cast<ZORSysBundleLightJob*>(item))->Run();
  return kOk;
}
