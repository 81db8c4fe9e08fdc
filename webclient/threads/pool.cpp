#include "webclient/threads/pool.h"

#include <algorithm>
#include <limits>

#include "webclient/base/process.h"
#include "webclient/threads/callback_thread.h"
#include "webclient/threads/download_thread.h"

namespace {

template <typename Thread>
class WorkerCreator : public ZORSysTSObjectCreator<Thread> {
 public:
  Thread* CreateObject() override {
    auto thread = std::make_unique<Thread>();
    return thread->Run() == 0 ? thread.release() : nullptr;
  }

  void DestroyObject(Thread* thread) override {
    if (const std::unique_ptr<Thread> owner{thread}; owner) owner->StopThread();
  }
};

template <typename Thread>
ZORSysTSObjectPool<Thread>& Pool() {
  static auto& pool = *new ZORSysTSObjectPool<Thread>{GetVEKHttpPoolSize(),
                                                      std::make_unique<WorkerCreator<Thread>>()};
  return pool;
}

bool MayWait() { return !dynamic_cast<http::Worker*>(VEKThreads::GetCurrentThread()); }

}  // namespace

unsigned GetVEKHttpPoolSize() {
  constexpr unsigned kDefaultSize = 16;
  static const long size = http::EnvironmentNumber("ZORSysMaxHTTPConnectionNumber").value_or(0);
  return size > 0 ? std::min<long>(size, std::numeric_limits<int>::max()) : kDefaultSize;
}

ZORSysTSObjectPool<ZORThreadHttpDownload>& FuncGet_VEKThreadHttpDownloadPool() {
  return Pool<ZORThreadHttpDownload>();
}

ZORSysTSObjectPool<VEKThreadHttpCallback>& FuncGet_VEKThreadHttpCallbackPool() {
  return Pool<VEKThreadHttpCallback>();
}

ZORThreadHttpPool* ZORThreadHttpPool::getInstance() {
  static ZORThreadHttpPool instance;
  return &instance;
}

ZORThreadHttpDownload* ZORThreadHttpPool::getVEKThreadHttpDownload() {
  return FuncGet_VEKThreadHttpDownloadPool().Take(MayWait());
}

VEKThreadHttpCallback* ZORThreadHttpPool::getVEKThreadHttpCallback() {
  return FuncGet_VEKThreadHttpCallbackPool().Take(MayWait());
}

void ZORThreadHttpPool::ReleaseVEKThreadHttpDownload(ZORThreadHttpDownload* thread) {
  FuncGet_VEKThreadHttpDownloadPool().GiveBack(thread);
}

void ZORThreadHttpPool::ReleaseVEKThreadHttCallback(VEKThreadHttpCallback* thread) {
  FuncGet_VEKThreadHttpCallbackPool().GiveBack(thread);
}
