#include "engine/actions/files/block_digest.h"

BlockDigest::BlockDigest() : worker_{[this] { Digest(); }} {}

BlockDigest::~BlockDigest() {
  {
    const std::lock_guard lock{mutex_};
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void BlockDigest::Add(std::string_view block) {
  std::unique_lock lock{mutex_};
  WaitUntilDigested(lock);
  pending_ = block;
  lock.unlock();
  changed_.notify_all();
}

std::string BlockDigest::Finish() {
  std::unique_lock lock{mutex_};
  WaitUntilDigested(lock);
  std::string hash = digest_.GetHash();
  digest_.Reset();
  return hash;
}

void BlockDigest::WaitUntilDigested(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !pending_; });
}

void BlockDigest::Digest() {
  std::unique_lock lock{mutex_};
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    if (!pending_) return;
    const std::string_view block = *pending_;
    lock.unlock();
    digest_.Add(block.data(), block.size());
    lock.lock();
    pending_.reset();
    changed_.notify_all();
  }
}
