#include "system/sync/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "system/sync/context.h"
#include "system/sync/event.h"
#include "system/sync/thread_list.h"
#include "system/sync/waiting_point.h"

namespace {

class Thread : public VEKThreads {
 public:
  explicit Thread(std::function<int()> body, bool joinable = true)
      : VEKThreads{"test", nullptr, joinable}, body_{std::move(body)} {}

  int Begin(void*) override { return body_(); }

  int RunToEnd() {
    EXPECT_EQ(Run(), 0);
    Join();
    return GetThreadReturnCode();
  }

 private:
  std::function<int()> body_;
};

TEST(Threads, RunsOnceAtATimeAndCanBeRestarted) {
  for (const bool joinable : {true, false}) {
    SCOPED_TRACE(joinable);
    VEKEvent go;
    int runs = 0;
    Thread thread{[&] {
                    WaitForSingleEvent(&go, kNoTimeout);
                    return 6 + ++runs;
                  },
                  joinable};
    thread.Join();

    for (const int code : {7, 8}) {
      go.SetUnsignaled();
      EXPECT_EQ(thread.Run(), 0);
      EXPECT_EQ(thread.Run(), 1);
      EXPECT_EQ(thread.GetThreadReturnCode(), 1);
      go.SetSignaled();
      thread.Join();
      thread.Join();
      EXPECT_EQ(thread.GetThreadReturnCode(), code);
      EXPECT_EQ(thread.GetStatus(), 1 + 16 + (joinable ? 32 : 0) + 64);
    }
  }
}

TEST(Threads, ReportsThatTheSystemRefusedAndStaysUsable) {
  Thread thread{[] { return 5; }};
  pthread_attr_t usual, impossible;
  pthread_getattr_default_np(&usual);
  pthread_attr_init(&impossible);
  pthread_attr_setstacksize(&impossible, std::size_t{1} << 60);
  pthread_setattr_default_np(&impossible);
  testing::internal::CaptureStderr();
  EXPECT_EQ(thread.Run(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Thread not created !\n");
  pthread_setattr_default_np(&usual);

  thread.Join();
  EXPECT_EQ(thread.RunToEnd(), 5);
}

TEST(Threads, EndFromInsideSkipsTheRest) {
  Thread thread{[] {
    VEKThreads::GetCurrentThread()->End(3);
    ADD_FAILURE();
    return 4;
  }};
  EXPECT_EQ(thread.RunToEnd(), 3);
}

// AddressSanitizer leaves the frames that a cancellation skips poisoned and then trips over them,
// so under it the thread sleeps directly in the C library.
int SleepForEver([[maybe_unused]] VEKWaitingPoint& closed) {
#ifdef __SANITIZE_ADDRESS__
  const VEKThreads::WaitingMark waiting;
  return pause();
#else
  return closed.Wait();
#endif
}

TEST(Threads, EndAndKillCancelASleepingThread) {
  VEKWaitingPoint never;
  for (const bool kill : {false, true}) {
    Thread thread{[&never] { return SleepForEver(never); }};
    thread.Run();
    while (!(thread.GetStatus() & VEKThreads::kWaiting)) std::this_thread::yield();
    kill ? thread.Kill() : thread.End(9);
    thread.Join();
    EXPECT_FALSE(thread.GetStatus() & (VEKThreads::kRunning | VEKThreads::kWaiting));
    EXPECT_EQ(thread.GetThreadReturnCode(), kill ? 1 : 9);
  }
}

TEST(Threads, ADetachedThreadsObjectMayGoRightAfterJoin) {
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(std::make_unique<Thread>([i] { return i; }, false)->RunToEnd(), i);
}

TEST(Threads, KnowsTheMainThreadAndListsEveryObject) {
  static int calls = 0;
  const auto callback = [] {
    const VEKThreads made_inside;
    ++calls;
  };
  EXPECT_EQ(VEKSysCallOnFirstThread(nullptr), kFail);
  VEKSysCallOnFirstThread(callback);
  EXPECT_EQ(calls, 0);

  VEKListThreads& list = VEKListThreads::Main();
  {
    Thread thread{[&] {
      EXPECT_EQ(VEKThreads::GetCurrentThread(), &thread);
      EXPECT_EQ(list.FindThread(VEKThreads::GetCurrentThreadId()), &thread);
      return 0;
    }};
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(thread.RunToEnd(), 0);
  }
  VEKSysCallOnFirstThread(callback);
  EXPECT_EQ(calls, 2);

  EXPECT_EQ(VEKThreads::GetCurrentThread(), VEKThreads::GetMainThread());
  EXPECT_EQ(std::async(std::launch::async, VEKThreads::GetCurrentThread).get(), nullptr);
  EXPECT_EQ(GetFirstThreadsFromMainList()->GetThread(), VEKThreads::GetMainThread());
  EXPECT_EQ(GetFirstThreadsFromMainList()->GetNext(), nullptr);
}

TEST(Threads, TheEnvironmentCanRefuseMultithreading) {
  setenv("VEKSysMultiThreading", "FALSE", true);
  EXPECT_EQ(VEKThreads::IsMultiThreadingAllowed(), 0);
  EXPECT_EQ(VEKThreads::GetProcessorsNumber(), 1);
}

TEST(Context, IsInheritedByThreadObjectsAndFallsBackToTheRoot) {
  int first, own, workers;
  ZORSysContextSetCurrentContext(&first);
  void* const root = ZORSysContextGetRootContext();
  ASSERT_NE(root, nullptr);

  ZORSysContextSetCurrentContext(&own);
  Thread thread{[&own] { return ZORSysContextGetCurrentContext() == &own ? 0 : -1; }};
  EXPECT_EQ(thread.RunToEnd(), 0);
  EXPECT_EQ(std::async(std::launch::async, ZORSysContextGetCurrentContext).get(), root);

  ZORSysContextSetCurrentContext(root);
  std::jthread{ZORSysContextSetCurrentContext, &workers};
  EXPECT_EQ(ZORSysContextGetCurrentContext(), &workers);

  EXPECT_EQ(ZORSysContextFinalize(), 0);
  EXPECT_EQ(ZORSysContextSetCurrentContext(&own), -1);
  EXPECT_EQ(ZORSysContextGetCurrentContext(), root);
}

}  // namespace
