#include "bundles/writer/entry_data.h"

#include <utility>

#include "bundles/trace.h"

void BufferAccount::IncreaseBufferSizeUsed(std::int64_t size) {
  const long long total = total_ += size;
  if (total > kLimit)
    trace_.Warning(" Hit max total cumulated buffers size, waiting (%lld/%lld)", total, kLimit);
}

void BufferCharge::Set(BufferAccount& account, std::int64_t size) {
  Release();
  account_ = &account;
  size_ = size;
  account.IncreaseBufferSizeUsed(size);
}

void BufferCharge::Lower(std::int64_t size) {
  if (!IsSet() || size >= size_) return;
  account_->DecreaseBufferSizeUsed(size_ - size);
  size_ = size;
}

void BufferCharge::Release() {
  if (IsSet()) std::exchange(account_, nullptr)->DecreaseBufferSizeUsed(size_);
}
