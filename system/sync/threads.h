// The thread object.
#pragma once

#include <memory>

#include "system/result.h"

// Runs Begin on a thread of its own, in the context that was current when the object was made.
// Destroying the object neither ends nor joins the thread: Join first.
//
// End and Kill unwind the thread's stack, so the code they interrupt must have no noexcept frame
// and no catch (...) that does not rethrow.
class VEKThreads {
 public:
  using Function = int (*)(void*);

  // The bits of GetStatus.
  enum Status {
    kCreated = 1,
    kRunRequested = 2,
    kRunning = 4,
    kWaiting = 8,  // Asleep at a VEKWaitingPoint.
    kEnded = 16,
    kJoinable = 32,
    kJoinRequested = 64,
  };

  // `argument` goes to Begin. With `adopt` the object stands for the calling thread, which is
  // discouraged.
  explicit VEKThreads(const char* name = nullptr, void* argument = nullptr, int joinable = 1,
                      int /*unused*/ = 0, int adopt = 0);
  virtual ~VEKThreads();
  VEKThreads(const VEKThreads&) = delete;
  VEKThreads& operator=(const VEKThreads&) = delete;

  // Starts the thread, also after an earlier one has ended. 0, or 1 when it is already started or
  // the system refuses.
  virtual int Run(unsigned long /*unused*/ = 0);
  // The body of the thread; its result is the return code. By default it calls the function set.
  virtual int Begin(void* argument);
  virtual int SetFunction(Function function);
  virtual int SetFunction(Function function, void* argument);

  // Waits for the end of the thread, joinable or not. Returns at once when it never ran.
  virtual void Join();
  // Ends a running thread with `code`: at once from inside it, else at its next cancellation point.
  virtual void End(int code);
  // Cancels a running thread, without a return code.
  virtual void Kill(int /*unused*/ = 0);

  virtual int IsRunning();
  virtual int GetStatus();
  virtual unsigned long GetThreadId();  // 0 until started.
  virtual int GetThreadReturnCode();    // 1 until ended.
  // A hook for subclasses; by default the text is dropped.
  virtual void EmitTrace(char* /*text*/) {}

  static unsigned long GetCurrentThreadId();
  // 1 when both name the same thread.
  static int CompareThreadId(const unsigned long& first, const unsigned long& second);
  // Null on a thread that no object stands for.
  static VEKThreads* GetCurrentThread();
  // Stands for the thread that made the first thread object.
  static VEKThreads* GetMainThread();
  // -1 for yes; 0 when VEKSysMultiThreading is "FALSE", which only affects GetProcessorsNumber.
  static int IsMultiThreadingAllowed();
  static int GetProcessorsNumber();

  // Shows the calling thread as kWaiting while it lives.
  class WaitingMark {
   public:
    WaitingMark();
    ~WaitingMark();
    WaitingMark(const WaitingMark&) = delete;
    WaitingMark& operator=(const WaitingMark&) = delete;
  };

 private:
  struct Record;
  struct MainThreadTag {};

  explicit VEKThreads(MainThreadTag);
  static void* InitThreads(void* reference);

  std::shared_ptr<Record> record_;  // Shared with the thread, which may outlive the object.
};

// Calls `function` when the first thread object is made, or at once if that is past. kFail for
// null.
HRESULT VEKSysCallOnFirstThread(void (*function)());
