#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "system/sync/mutex.h"
#include "system/sync/resource_lock.h"

namespace {

bool IsFreeForAnotherThread(VEKMutex& mutex) {
  const auto try_lock = [&mutex] {
    if (mutex.TryLock() != 0) return false;
    mutex.Unlock();
    return true;
  };
  return std::async(std::launch::async, try_lock).get();
}

TEST(Mutex, CountsRecursiveHolds) {
  VEKMutex mutex{/*locked=*/1, /*recursive=*/1, 0};
  mutex.Lock();
  mutex.Unlock();
  EXPECT_FALSE(IsFreeForAnotherThread(mutex));
  mutex.Unlock();
  EXPECT_TRUE(IsFreeForAnotherThread(mutex));

  VEKMutex plain{/*locked=*/1, /*recursive=*/0, 0};
  EXPECT_EQ(plain.TryLock(), 1);
  plain.Unlock();
}

TEST(Mutex, RacingThreadsCreateOneMutex) {
  VEKMutex* mutex = nullptr;
  int guarded = 0;
  std::vector<std::jthread> threads;
  ASSERT_EQ(VEKSysMTGlobalMutex(kLockGlobalMutex, "name"), -1);
  ASSERT_EQ(VEKSysMTGlobalMutex(kLockGlobalMutex), 1);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      ZORCreateMutex(mutex, kCreateMutexIfMissing);
      const std::lock_guard lock{*mutex};
      ++guarded;
    });
  }
  ASSERT_EQ(VEKSysMTGlobalMutex(kUnlockGlobalMutex), 0);
  threads.clear();
  EXPECT_EQ(guarded, 8);
  delete mutex;
}

TEST(ResourceLock, ReadersShareAndTheWriterMayNestHolds) {
  VEKResourceLock lock;
  {
    const std::shared_lock read{lock};
    std::jthread{[&lock] { const std::shared_lock other_read{lock}; }};
  }
  const std::lock_guard write{lock};
  const std::shared_lock read{lock};
  const std::lock_guard write_again{lock};
}

TEST(ResourceLock, NoReaderSeesAWriteHalfDone) {
  constexpr int kRounds = 500;
  VEKResourceLock lock;
  int first = 0, second = 0;
  std::atomic<int> torn = 0;
  std::vector<std::jthread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        const std::lock_guard write{lock};
        ++first;
        ++second;
      }
    });
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        const std::shared_lock read{lock};
        const int seen = first;
        if (round % 50 == 0) std::this_thread::yield();
        torn += seen != second;
      }
    });
  }
  threads.clear();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(first, 3 * kRounds);
}

}  // namespace
