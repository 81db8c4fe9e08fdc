#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "system/sync/mutex.h"
#include "system/sync/resource_lock.h"

using namespace std::chrono_literals;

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
  constexpr int kThreads = 8;
  VEKMutex* mutex = nullptr;
  std::array<VEKMutex*, kThreads> seen{};
  std::latch started{kThreads};
  std::vector<std::jthread> threads;
  ASSERT_EQ(VEKSysMTGlobalMutex(kLockGlobalMutex, "name"), -1);
  // While the test holds the global mutex, every thread finds no mutex and queues for it.
  ASSERT_EQ(VEKSysMTGlobalMutex(kLockGlobalMutex), 1);
  for (VEKMutex*& mine : seen) {
    threads.emplace_back([&] {
      started.count_down();
      ZORCreateMutex(mutex, kCreateMutexIfMissing);
      mine = mutex;
    });
  }
  started.wait();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(VEKSysMTGlobalMutex(kUnlockGlobalMutex), 0);
  threads.clear();
  ASSERT_NE(mutex, nullptr);
  for (VEKMutex* one : seen) EXPECT_EQ(one, mutex);
  delete mutex;
}

// Takes a read hold on another thread, which waits for as long as it must.
std::future<void> ReadElsewhere(VEKResourceLock& lock) {
  return std::async(std::launch::async, [&lock] { const std::shared_lock read{lock}; });
}

TEST(ResourceLock, ReadersShareAndTheWriterMayNestHolds) {
  VEKResourceLock lock;
  std::future<void> reader, late_reader;
  {
    const std::shared_lock read{lock};
    const std::shared_lock read_again{lock};
    reader = ReadElsewhere(lock);
    EXPECT_EQ(reader.wait_for(10s), std::future_status::ready);
  }
  {
    const std::lock_guard write{lock};
    {
      const std::shared_lock read{lock};
      const std::lock_guard write_again{lock};
    }
    late_reader = ReadElsewhere(lock);
    EXPECT_EQ(late_reader.wait_for(50ms), std::future_status::timeout);
  }
  EXPECT_EQ(late_reader.wait_for(10s), std::future_status::ready);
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
