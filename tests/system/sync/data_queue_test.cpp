#include "system/sync/data_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Queue = ZORSysTSDataQueue;

TEST(DataQueue, AnswersForFullAndEmpty) {
  EXPECT_EQ(Queue::CreateEmptyQueue(true, -1), nullptr);
  for (const bool blocking : {false, true}) {
    SCOPED_TRACE(blocking);
    const int timeout = blocking ? 1 : kNoTimeout;
    Queue* queue = Queue::CreateEmptyQueue(blocking, 1);
    int item = 0;
    void* taken = &item;
    EXPECT_EQ(queue->PopLast(&taken, timeout), blocking ? 0 : -1);
    EXPECT_EQ(taken, nullptr);
    EXPECT_EQ(queue->PushFirst(nullptr), -1);
    EXPECT_EQ(queue->PushFirst(&item), 1);
    EXPECT_EQ(queue->PushFirst(&item, timeout), 0);
    queue->AddRef();
    queue->Release();
    EXPECT_EQ(queue->GetCount(), 1);
    queue->Release();
  }
}

TEST(DataQueue, DeliversEveryItemOnceInEachProducersOrder) {
  constexpr int kThreads = 4;
  constexpr int kItemsEach = 250;
  const struct {
    bool blocking;
    int max;
  } kinds[] = {{true, 0}, {true, 3}, {false, 0}, {false, 100}};

  for (const auto& kind : kinds) {
    SCOPED_TRACE(testing::Message{} << "blocking " << kind.blocking << ", max " << kind.max);
    const std::unique_ptr<Queue> queue{Queue::CreateEmptyQueue(kind.blocking, kind.max)};
    std::vector<int> deliveries(kThreads * kItemsEach);
    const auto produce = [&](int producer) {
      for (int i = 0; i < kItemsEach; ++i)
        while (queue->PushFirst(&deliveries[producer * kItemsEach + i]) != Queue::kDone)
          std::this_thread::yield();
    };
    const auto consume = [&] {
      const int* latest[kThreads] = {};
      for (int i = 0; i < kItemsEach; ++i) {
        void* taken;
        while (queue->PopLast(&taken) != Queue::kDone) std::this_thread::yield();
        int* const item = static_cast<int*>(taken);
        const int*& previous = latest[(item - deliveries.data()) / kItemsEach];
        EXPECT_TRUE(!previous || previous < item);
        previous = item;
        ++*item;
      }
    };

    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back(consume);
      threads.emplace_back(produce, i);
    }
    threads.clear();
    EXPECT_EQ(std::ranges::count(deliveries, 1), kThreads * kItemsEach);
  }
}

}  // namespace
