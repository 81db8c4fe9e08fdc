#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <thread>

#include "system/sync/event.h"
#include "system/sync/semaphore.h"
#include "system/sync/threads.h"
#include "system/sync/waiting_point.h"

using namespace std::chrono_literals;

namespace {

std::unique_ptr<ZORSysSemaphore> MakeSemaphore(int max, int initial, char kind) {
  return std::unique_ptr<ZORSysSemaphore>{
      ZORSysSemaphore::ZORSysCreateSemaphore(max, initial, kind)};
}

TEST(Event, StaysSignalledUntilReset) {
  const std::unique_ptr<VEKEvent> event{CreateVEKEvent(1)};
  EXPECT_EQ(WaitForSingleEvent(event.get(), kNoTimeout), 0);
  EXPECT_EQ(WaitForSingleEvent(event.get(), 0), 0);
  event->SetUnsignaled();
  EXPECT_EQ(WaitForSingleEvent(event.get(), 1), 1001);
  EXPECT_EQ(WaitForSingleEvent(nullptr, kNoTimeout), 1000);
}

TEST(Event, WaitForAnyGivesTheIndex) {
  VEKEvent a, b, c;
  VEKEvent* events[] = {&a, &b, &c};
  EXPECT_EQ(WaitForMultipleEvents(3, events, false, 1), 1000);
  EXPECT_EQ(WaitForMultipleEvents(0, events, false, kNoTimeout), 1000);
  const std::jthread signaller{[&c] { c.SetSignaled(); }};
  EXPECT_EQ(WaitForMultipleEvents(3, events, false, kNoTimeout), 2);
  b.SetSignaled();
  EXPECT_EQ(WaitForMultipleEvents(3, events, false, 0), 1);
}

TEST(Event, WaitForAllNeedsThemSignalledTogether) {
  VEKEvent a{true}, b;
  VEKEvent* events[] = {&a, &b};
  auto wait = std::async(std::launch::async,
                         [&events] { return WaitForMultipleEvents(2, events, true, kNoTimeout); });
  EXPECT_EQ(wait.wait_for(20ms), std::future_status::timeout);
  a.SetUnsignaled();
  b.SetSignaled();
  b.SetSignaled();
  EXPECT_EQ(wait.wait_for(20ms), std::future_status::timeout);
  a.SetSignaled();
  EXPECT_EQ(wait.get(), 0);
}

TEST(WaitingPoint, StaysOpenUntilReset) {
  VEKWaitingPoint point;
  EXPECT_EQ(point.Wait(1), -1);
  point.Broadcast();
  EXPECT_EQ(point.Wait(), 0);
  point.Reset();
  EXPECT_EQ(point.Wait(1), -1);
}

TEST(WaitingPoint, AutoCloseReleasesOnlyTheWaitersPresent) {
  VEKWaitingPoint point{/*auto_close=*/1};
  VEKThreads waiter{nullptr, &point};
  waiter.SetFunction([](void* gate) { return static_cast<VEKWaitingPoint*>(gate)->Wait(); });
  waiter.Run();
  while (!(waiter.GetStatus() & VEKThreads::kWaiting)) std::this_thread::yield();
  point.Broadcast();
  EXPECT_EQ(point.Wait(1), -1);
  waiter.Join();
  EXPECT_EQ(waiter.GetThreadReturnCode(), 0);
  EXPECT_FALSE(waiter.GetStatus() & VEKThreads::kWaiting);
}

TEST(Semaphore, FixedKindCountsUpToItsMaximum) {
  EXPECT_FALSE(MakeSemaphore(1, 2, 0) || MakeSemaphore(-2, 0, 0) || MakeSemaphore(1, -1, 0) ||
               MakeSemaphore(1, 1, 2));
  int max = 0;
  MakeSemaphore(-1, 0, 0)->GetMaxCount(max);
  EXPECT_EQ(max, INT_MAX);

  const auto semaphore = MakeSemaphore(1, 1, ZORSysSemaphore::kFixed);
  EXPECT_EQ(semaphore->Release(), kFail);
  EXPECT_EQ(semaphore->Wait(), kOk);
  EXPECT_EQ(semaphore->TimedWait(1), kFalse);
  EXPECT_EQ(semaphore->TimedWait(-2), kInvalidArgument);
  EXPECT_EQ(semaphore->Release(), kOk);
  EXPECT_EQ(semaphore->IncreaseCount(1, 1), kNotImplemented);
}

TEST(Semaphore, VariableKindChangesItsMaximumUnderAWaiter) {
  const auto semaphore = MakeSemaphore(2, 0, ZORSysSemaphore::kVariable);
  auto wait = std::async(std::launch::async, [&semaphore] { return semaphore->Wait(); });
  EXPECT_EQ(semaphore->IncreaseCount(1, 2), kFail);
  EXPECT_EQ(semaphore->IncreaseCount(INT_MAX, 0), kFail);
  EXPECT_EQ(semaphore->IncreaseCount(3, 3), kOk);
  EXPECT_EQ(wait.get(), kOk);

  for (const int delta : {INT_MIN, -3, 0, 1}) EXPECT_EQ(semaphore->DecreaseCount(delta), kFail);
  EXPECT_EQ(semaphore->DecreaseCount(-1), kOk);
  int max = 0, count = 0;
  semaphore->GetMaxCount(max);
  semaphore->GetCurrentCount(count);
  EXPECT_EQ(max, 4);
  EXPECT_EQ(count, 1);
}

}  // namespace
