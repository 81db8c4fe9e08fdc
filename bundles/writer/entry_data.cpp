#include "bundles/writer/entry_data.h"

#include <utility>

#include "bundles/trace.h"

void BufferAccount::WaitForRoom() {
  std::unique_lock lock{mutex_};
  if (total_ > kLimit && in_jobs_ > 0)
    trace_.Warning(" Hit max total cumulated buffers size, waiting (%lld/%lld)", total_, kLimit);
  given_back_.wait(lock, [this] { return total_ <= kLimit || in_jobs_ == 0; });
}

void BufferAccount::Add(std::int64_t size, std::int64_t in_jobs) {
  {
    const std::lock_guard lock{mutex_};
    total_ += size;
    in_jobs_ += in_jobs;
  }
  if (size < 0 || in_jobs < 0) given_back_.notify_all();
}

void BufferCharge::Set(BufferAccount& account, std::int64_t size) {
  Release();
  account_ = &account;
  size_ = size;
  account.Add(size, 0);
}

void BufferCharge::HandToJobs() {
  if (!IsSet() || std::exchange(in_jobs_, true)) return;
  account_->Add(0, size_);
}

void BufferCharge::Lower(std::int64_t size) {
  if (!IsSet() || size >= size_) return;
  account_->Add(size - size_, InJobs(size - size_));
  size_ = size;
}

void BufferCharge::Release() {
  if (!IsSet()) return;
  std::exchange(account_, nullptr)->Add(-size_, InJobs(-size_));
  in_jobs_ = false;
}
