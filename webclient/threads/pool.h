// The two process-wide pools of worker threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class VEKThreadHttpCallback;
class ZORThreadHttpDownload;

template <typename T>
class ZORSysTSObjectCreator {
 public:
  virtual ~ZORSysTSObjectCreator() = default;
  // Null on failure.
  virtual T* CreateObject() = 0;
  virtual void DestroyObject(T* object) = 0;
};

// Lends out up to `size` objects at a time, making them as they are first needed.
template <typename T>
class ZORSysTSObjectPool {
 public:
  ZORSysTSObjectPool(unsigned size, std::unique_ptr<ZORSysTSObjectCreator<T>> creator)
      : size_{size}, creator_{std::move(creator)} {}
  ~ZORSysTSObjectPool() {
    for (T* const object : idle_) creator_->DestroyObject(object);
  }

  // Waits while `size` are lent, or else goes beyond it. Null when no object can be made.
  T* Take(bool may_wait) {
    std::unique_lock lock{mutex_};
    if (may_wait) given_back_.wait(lock, [&] { return lent_ < size_; });
    T* const object = idle_.empty() ? creator_->CreateObject() : idle_.front();
    if (!idle_.empty()) idle_.pop_front();
    if (object) ++lent_;
    return object;
  }

  void GiveBack(T* object) {
    if (!object) return;
    const std::lock_guard lock{mutex_};
    idle_.push_back(object);
    --lent_;
    given_back_.notify_all();
  }

 private:
  const unsigned size_;
  const std::unique_ptr<ZORSysTSObjectCreator<T>> creator_;
  std::mutex mutex_;
  std::condition_variable given_back_;
  std::deque<T*> idle_;
  unsigned lent_ = 0;
};

// ZORSysMaxHTTPConnectionNumber when that is a positive number, else 16.
unsigned GetVEKHttpPoolSize();

// Both live until the process ends.
ZORSysTSObjectPool<ZORThreadHttpDownload>& FuncGet_VEKThreadHttpDownloadPool();
ZORSysTSObjectPool<VEKThreadHttpCallback>& FuncGet_VEKThreadHttpCallbackPool();

class ZORThreadHttpPool {
 public:
  static ZORThreadHttpPool* getInstance();

  // Wait while all threads are busy, except inside a callback, which would wait for itself.
  ZORThreadHttpDownload* getVEKThreadHttpDownload();
  VEKThreadHttpCallback* getVEKThreadHttpCallback();

  void ReleaseVEKThreadHttpDownload(ZORThreadHttpDownload* thread);
  void ReleaseVEKThreadHttCallback(VEKThreadHttpCallback* thread);
};
