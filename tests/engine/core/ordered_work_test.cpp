#include "engine/core/ordered_work.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 20s;

// Spins until `done` holds or the patience runs out; true when it held.
template <typename Condition>
bool WaitFor(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(OrderedWork, GivesResultsInTheirOrderThoughLaterTasksFinishFirst) {
  constexpr int kTasks = 50;
  std::atomic<int> finished = 0;
  std::atomic<bool> first_waited = false;
  OrderedWork<int> work{8, kTasks};
  work.Add([&](std::stop_token) {
    first_waited = WaitFor([&] { return finished == kTasks - 1; });
    return 0;
  });
  for (int task = 1; task < kTasks; ++task)
    work.Add([&, task](std::stop_token) {
      ++finished;
      return task;
    });

  std::vector<int> taken;
  while (!work.empty()) taken.push_back(work.Take());
  EXPECT_TRUE(first_waited);
  std::vector<int> expected(kTasks);
  for (int task = 0; task < kTasks; ++task) expected[task] = task;
  EXPECT_EQ(taken, expected);
}

TEST(OrderedWork, GivesKnownResultsAndFailuresInTheirTurn) {
  for (const unsigned workers : {1u, 4u}) {
    OrderedWork<std::string> work{workers, 8};
    work.Add([](std::stop_token) { return std::string{"worked"}; });
    work.AddResult("known");
    work.AddFailure(std::make_exception_ptr(std::runtime_error{"given"}));
    work.Add([](std::stop_token) -> std::string { throw std::runtime_error{"thrown"}; });
    work.Add([](std::stop_token) { return std::string{"after"}; });

    EXPECT_EQ(work.Take(), "worked") << workers;
    EXPECT_EQ(work.Take(), "known");
    EXPECT_THROW(work.Take(), std::runtime_error);
    EXPECT_THROW(work.Take(), std::runtime_error);
    EXPECT_EQ(work.Take(), "after");
    EXPECT_TRUE(work.empty());
  }
}

TEST(OrderedWork, FinishesResultsOneAtATimeInTheirOrderAndNoneBehindAFailure) {
  constexpr int kTasks = 200;
  constexpr int kFailing = 150;
  for (const unsigned workers : {1u, 8u}) {
    std::vector<int> finished;  // Unguarded: the finishing step never runs twice at once.
    OrderedWork<int> work{workers, 16, [&](int& result) {
                            if (result == kFailing) throw std::runtime_error{"finish"};
                            finished.push_back(result);
                            result = -result;
                          }};
    std::vector<int> taken;
    bool failed = false;
    for (int task = 0; task < kTasks && !failed; ++task) {
      try {
        if (!work.HasRoom()) taken.push_back(work.Take());
        // Known results are finished in their turn too.
        if (task % 7 == 0) {
          work.AddResult(task);
        } else {
          work.Add([task](std::stop_token) { return task; });
        }
      } catch (const std::runtime_error&) {
        failed = true;
      }
    }
    while (!work.empty() && !failed) {
      try {
        taken.push_back(work.Take());
      } catch (const std::runtime_error&) {
        failed = true;
      }
    }
    EXPECT_TRUE(failed) << workers;
    std::vector<int> expected(kFailing);
    for (int task = 0; task < kFailing; ++task) expected[task] = task;
    EXPECT_EQ(finished, expected) << workers;
    for (int& result : expected) result = -result;
    EXPECT_EQ(taken, expected) << workers;
  }
}

TEST(OrderedWork, FinishesEveryResultButTheFailedOnesWhenAFailureReachesItselfOnly) {
  constexpr int kTasks = 200;
  constexpr int kFailingTask = 50;
  constexpr int kFailingStep = 120;
  for (const unsigned workers : {1u, 8u}) {
    std::vector<int> finished;  // Unguarded: the finishing step never runs twice at once.
    OrderedWork<int> work{workers, 16,
                          [&](int& result) {
                            if (result == kFailingStep) throw std::runtime_error{"finish"};
                            finished.push_back(result);
                          },
                          FailureReach::kItselfOnly};
    std::vector<int> taken;
    std::vector<int> failed;
    int next_taken = 0;
    const auto take = [&] {
      try {
        taken.push_back(work.Take());
      } catch (const std::runtime_error&) {
        failed.push_back(next_taken);
      }
      ++next_taken;
    };
    for (int task = 0; task < kTasks; ++task) {
      if (!work.HasRoom()) take();
      work.Add([task](std::stop_token) {
        if (task == kFailingTask) throw std::runtime_error{"task"};
        return task;
      });
    }
    while (!work.empty()) take();

    std::vector<int> expected;
    for (int task = 0; task < kTasks; ++task) {
      if (task != kFailingTask && task != kFailingStep) expected.push_back(task);
    }
    EXPECT_EQ(finished, expected) << workers;
    EXPECT_EQ(taken, expected) << workers;
    EXPECT_EQ(failed, (std::vector<int>{kFailingTask, kFailingStep})) << workers;
  }
}

TEST(OrderedWork, GivesAKnownResultWhileTheWorkersWait) {
  OrderedWork<int> work{4, 8};
  work.Add([](std::stop_token) { return 1; });
  EXPECT_EQ(work.Take(), 1);
  // Nothing is left for the workers, which wait for more.
  work.AddResult(2);
  EXPECT_EQ(work.Take(), 2);
}

TEST(OrderedWork, OneWorkerRunsEachTaskOnTheOwnersThreadWhenItIsTaken) {
  OrderedWork<std::thread::id> work{1, 100};
  int runs = 0;
  work.Add([&](std::stop_token) {
    ++runs;
    return std::this_thread::get_id();
  });
  EXPECT_FALSE(work.HasRoom());
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(work.Take(), std::this_thread::get_id());
  EXPECT_EQ(runs, 1);
}

TEST(OrderedWork, KeepsAtMostItsWindowWaiting) {
  OrderedWork<int> work{4, 3};
  for (int task = 0; task < 3; ++task) {
    EXPECT_TRUE(work.HasRoom());
    work.Add([task](std::stop_token) { return task; });
  }
  EXPECT_FALSE(work.HasRoom());
  EXPECT_EQ(work.Take(), 0);
  EXPECT_TRUE(work.HasRoom());
}

TEST(OrderedWork, StopsWhenTheOwnerLeavesWithTasksUntaken) {
  std::atomic<bool> started = false;
  std::atomic<int> later_runs = 0;
  {
    OrderedWork<bool> work{2, 100};
    work.Add([&](std::stop_token stop) {
      started = true;
      return WaitFor([&] { return stop.stop_requested(); });
    });
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    // Each of these waits for the stop too, so the other worker starts one at most.
    for (int task = 0; task < 99; ++task)
      work.Add([&](std::stop_token stop) {
        ++later_runs;
        return WaitFor([&] { return stop.stop_requested(); });
      });
  }
  EXPECT_LE(later_runs, 1);
}

}  // namespace
