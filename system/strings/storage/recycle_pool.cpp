#include "system/strings/storage/recycle_pool.h"

#include <sys/mman.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace {

constexpr std::size_t kLargestPooledSize = 96;
constexpr int kMaxBlocksPerBucket = 256;
constexpr std::size_t kHugePageSize = 2 << 20;

bool IsPoolAllowed() {
  static const bool allowed = [] {
    if (const char* forced = std::getenv("ZORStringRecyclePoolForceEnable"))
      return std::strtoul(forced, nullptr, 10) != 0;
    return std::getenv("ReplayPurify") == nullptr;
  }();
  return allowed;
}

// The free blocks of one size, linked through their first bytes.
class Bucket {
 public:
  bool Push(void* block) {
    if (count_ == kMaxBlocksPerBucket) return false;
    first_ = new (block) FreeBlock{first_};
    ++count_;
    return true;
  }

  void* Pop() {
    if (!first_) return nullptr;
    --count_;
    return std::exchange(first_, first_->next);
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };

  FreeBlock* first_ = nullptr;
  int count_ = 0;
};

// Has no destructor, because strings are still released while a thread or the process ends.
class Pool {
 public:
  static Pool& OfThisThread() {
    thread_local constinit Pool pool;
    if (!pool.started_) pool.Start();
    return pool;
  }

  Bucket* BucketFor(std::size_t size) {
    if (!on_ || size > kLargestPooledSize) return nullptr;
    return &buckets_[(size - 1) / recycle_pool::kGranularity];
  }

  // Returns whether that is a change.
  bool Switch(bool on) {
    if (!on) {
      for (Bucket& bucket : buckets_)
        while (void* block = bucket.Pop()) std::free(block);
    }
    return std::exchange(on_, on) != on;
  }

 private:
  void Start() {
    // The run-time keeps the library loaded for as long as a thread has this destructor to run.
    thread_local const struct Closer {
      ~Closer() { OfThisThread().Switch(false); }
    } closer;
    started_ = true;
    on_ = IsPoolAllowed();
  }

  std::array<Bucket, kLargestPooledSize / recycle_pool::kGranularity> buckets_;
  bool started_ = false;
  bool on_ = false;
};

}  // namespace

HRESULT ZORSysStringRecyclePoolSetMode(int on) {
  if (!IsPoolAllowed()) return kAccessDenied;
  return Pool::OfThisThread().Switch(on != 0) ? kOk : kFalse;
}

namespace recycle_pool {

void PreferHugePages(void* block, std::size_t size) {
  if (block && std::align(kHugePageSize, kHugePageSize, block, size))
    madvise(block, size - size % kHugePageSize, MADV_HUGEPAGE);
}

void* Allocate(std::size_t size) {
  if (Bucket* bucket = Pool::OfThisThread().BucketFor(size)) {
    if (void* block = bucket->Pop()) return block;
  }
  void* const block = std::malloc(GrantedSize(size));
  PreferHugePages(block, size);
  return block;
}

void Release(void* block, std::size_t size) {
  Bucket* bucket = Pool::OfThisThread().BucketFor(size);
  if (!bucket || !bucket->Push(block)) std::free(block);
}

}  // namespace recycle_pool
