#include "system/sync/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "system/sync/context.h"
#include "system/sync/library_manager.h"
#include "system/sync/thread_list.h"
#include "system/sync/waiting_point.h"

namespace {

constexpr int kNoReturnCode = 1;

class FirstThreadCallbacks {
 public:
  using Callback = void (*)();

  static FirstThreadCallbacks& Instance() {
    static auto& instance = *new FirstThreadCallbacks;
    return instance;
  }

  void CallWhenDue(Callback callback) {
    std::unique_lock lock{mutex_};
    if (!due_) return pending_.push_back(callback);
    lock.unlock();
    callback();
  }

  void CallPending() {
    std::unique_lock lock{mutex_};
    due_ = true;
    const std::vector<Callback> callbacks = std::exchange(pending_, {});
    lock.unlock();
    for (const Callback callback : callbacks) callback();
  }

 private:
  std::mutex mutex_;
  std::vector<Callback> pending_;
  bool due_ = false;
};

// The function of an optional library that gives the calling thread its own C locale, or ends that.
using LocaleSwitch = int (*)(int own_locale);

LocaleSwitch FindLocaleSwitch() {
  static const auto function = reinterpret_cast<LocaleSwitch>(
      VEKThrLibraryManager::GetFunctionAddress("VEKSysTS", "ZORSysCLocaleSetPerThread"));
  return function;
}

}  // namespace

struct VEKThreads::Record {
  using Shared = std::shared_ptr<Record>;

  Record(VEKThreads* owner, void* argument, bool joinable)
      : owner{owner}, argument{argument}, status{kCreated | (joinable ? kJoinable : 0)} {}

  // The record of the calling thread, or null.
  static Record* Current() {
    const auto* reference = static_cast<const Shared*>(pthread_getspecific(Key()));
    return reference ? reference->get() : nullptr;
  }

  // The calling thread keeps `reference` until it exits.
  static void MakeCurrent(Shared* reference) {
    DropReference(pthread_getspecific(Key()));
    pthread_setspecific(Key(), reference);
  }

  static void Adopt(const Shared& record) {
    record->id = pthread_self();
    record->status |= kRunning;
    record->ended.Reset();
    MakeCurrent(new Shared{record});
  }

  // The remaining functions need the mutex.

  void ChangeStatus(int set, int clear) {
    int former = status;
    while (!status.compare_exchange_weak(former, (former | set) & ~clear)) {
    }
  }

  // False for a thread that was ended from outside, and perhaps replaced, but has not noticed yet.
  bool RunsOnCallingThread() const { return (status & kRunning) && id == pthread_self(); }

  void MarkEnded() {
    ChangeStatus(kEnded, kRunning);
    ended.Broadcast();
  }

  // Lets the system free a thread that nobody is going to join.
  void DetachUnjoined() {
    if (const auto thread = std::exchange(unjoined, std::nullopt)) pthread_detach(*thread);
  }

  std::mutex mutex;
  std::atomic<VEKThreads*> owner;  // Null once the object is gone.
  Function function = nullptr;
  void* argument;
  void* const context = ZORSysContextGetCurrentContext();
  std::atomic<pthread_t> id = 0;
  std::optional<pthread_t> unjoined;
  std::atomic<int> status;
  std::atomic<int> return_code = kNoReturnCode;
  bool begin_returned = false;
  VEKWaitingPoint ended{/*auto_close=*/false, /*closed=*/false};  // Closed during a run.

 private:
  static void DropReference(void* reference) { delete static_cast<Shared*>(reference); }

  // Unlike a thread_local object, the main thread's value is still there for exit handlers.
  static pthread_key_t Key() {
    static const pthread_key_t key = [] {
      pthread_key_t created{};
      pthread_key_create(&created, DropReference);
      return created;
    }();
    return key;
  }
};

VEKThreads::VEKThreads(const char*, void* argument, int joinable, int, int adopt) {
  GetMainThread();
  record_ = std::make_shared<Record>(this, argument, joinable != 0);
  if (adopt) {
    std::puts(
        " Argument IThreadAlreadyRunning in VEKThreads constructor should never be used ! Please "
        "contact VEKThreads responsible.");
    std::fflush(stdout);
    Record::Adopt(record_);
  }
  VEKListThreads::Main().AddThread(this);
}

VEKThreads::VEKThreads(MainThreadTag) : record_{std::make_shared<Record>(this, nullptr, false)} {
  IsMultiThreadingAllowed();  // Reads the environment before there are threads to change it.
  Record::Adopt(record_);
  VEKListThreads::Main().AddThread(this);
}

VEKThreads::~VEKThreads() {
  VEKListThreads::Main().RemoveThread(this);
  const std::lock_guard lock{record_->mutex};
  record_->owner = nullptr;
  record_->DetachUnjoined();
}

int VEKThreads::Run(unsigned long) {
  const std::lock_guard lock{record_->mutex};
  if (record_->status & (kRunRequested | kRunning)) return 1;

  // The new thread waits for the mutex, so it sees everything that is set below.
  auto* const reference = new Record::Shared{record_};
  pthread_t thread;
  if (pthread_create(&thread, nullptr, InitThreads, reference) != 0) {
    delete reference;
    std::fputs("Thread not created !\n", stderr);
    return 1;
  }
  record_->DetachUnjoined();
  record_->id = thread;
  record_->unjoined = thread;
  if (!(record_->status & kJoinable)) record_->DetachUnjoined();
  record_->return_code = kNoReturnCode;
  record_->begin_returned = false;
  record_->ended.Reset();
  record_->ChangeStatus(kRunRequested, kEnded | kJoinRequested);
  return 0;
}

void* VEKThreads::InitThreads(void* reference) {
  Record::MakeCurrent(static_cast<Record::Shared*>(reference));
  Record& record = *Record::Current();

  // Releases whoever waits for the end, also when the thread does not leave through End.
  const struct EndOfRun {
    Record& record;
    ~EndOfRun() {
      const std::lock_guard lock{record.mutex};
      if (record.RunsOnCallingThread()) record.MarkEnded();
    }
  } end_of_run{record};

  std::unique_lock lock{record.mutex};
  record.ChangeStatus(kRunning, kRunRequested);
  VEKThreads* owner = record.owner;
  void* const argument = record.argument;
  lock.unlock();
  if (!owner) return nullptr;

  if (record.context) ZORSysContextSetCurrentContext(record.context);
  const int code = owner->Begin(argument);
  ZORSysContextSetCurrentContext(nullptr);

  lock.lock();
  if (!record.RunsOnCallingThread()) return nullptr;
  record.begin_returned = true;
  owner = record.owner;
  lock.unlock();
  if (owner) owner->End(code);
  return nullptr;
}

int VEKThreads::Begin(void* argument) {
  std::unique_lock lock{record_->mutex};
  const Function function = record_->function;
  lock.unlock();
  if (!function) return 0;

  const LocaleSwitch switch_locale = FindLocaleSwitch();
  if (switch_locale) switch_locale(true);
  const int code = function(argument);
  if (switch_locale) switch_locale(false);
  return code;
}

int VEKThreads::SetFunction(Function function) {
  const std::lock_guard lock{record_->mutex};
  record_->function = function;
  return 0;
}

int VEKThreads::SetFunction(Function function, void* argument) {
  const std::lock_guard lock{record_->mutex};
  record_->function = function;
  record_->argument = argument;
  return 0;
}

void VEKThreads::Join() {
  const Record::Shared record = record_;  // The thread may delete the object meanwhile.
  if (record.get() == Record::Current()) return;

  std::unique_lock lock{record->mutex};
  record->status |= kJoinRequested;
  const std::optional<pthread_t> thread = std::exchange(record->unjoined, std::nullopt);
  lock.unlock();
  if (thread) {
    pthread_join(*thread, nullptr);
  } else {
    record->ended.Wait();
  }
}

void VEKThreads::End(int code) {
  const Record::Shared record = record_;  // Whoever joins may delete the object right away.
  std::unique_lock lock{record->mutex};
  if (!(record->status & kRunning)) return;
  const bool from_inside = record->RunsOnCallingThread();
  if (!from_inside) pthread_cancel(record->id);
  record->return_code = code;
  record->MarkEnded();
  if (!from_inside || record->begin_returned) return;
  lock.unlock();
  pthread_exit(reinterpret_cast<void*>(std::intptr_t{code}));
}

void VEKThreads::Kill(int) {
  const Record::Shared record = record_;
  const std::lock_guard lock{record->mutex};
  if (!(record->status & kRunning)) return;
  pthread_cancel(record->id);
  record->MarkEnded();
}

int VEKThreads::IsRunning() { return record_->status & kRunning; }

int VEKThreads::GetStatus() { return record_->status; }

unsigned long VEKThreads::GetThreadId() { return record_->id; }

int VEKThreads::GetThreadReturnCode() {
  return IsRunning() ? kNoReturnCode : record_->return_code.load();
}

unsigned long VEKThreads::GetCurrentThreadId() { return pthread_self(); }

int VEKThreads::CompareThreadId(const unsigned long& first, const unsigned long& second) {
  return pthread_equal(first, second) ? 1 : 0;
}

VEKThreads* VEKThreads::GetCurrentThread() {
  const Record* record = Record::Current();
  return record ? record->owner.load() : nullptr;
}

VEKThreads* VEKThreads::GetMainThread() {
  static auto* const main_thread = new VEKThreads{MainThreadTag{}};
  // Outside the initialisation above, because a callback may make thread objects.
  FirstThreadCallbacks::Instance().CallPending();
  return main_thread;
}

int VEKThreads::IsMultiThreadingAllowed() {
  static const bool refused = [] {
    const char* setting = std::getenv("VEKSysMultiThreading");
    return setting && std::string_view{setting} == "FALSE";
  }();
  return refused ? 0 : -1;
}

int VEKThreads::GetProcessorsNumber() {
  return IsMultiThreadingAllowed() ? std::max<int>(sysconf(_SC_NPROCESSORS_ONLN), 1) : 1;
}

VEKThreads::WaitingMark::WaitingMark() {
  if (Record* record = Record::Current()) record->status |= kWaiting;
}

VEKThreads::WaitingMark::~WaitingMark() {
  if (Record* record = Record::Current()) record->status &= ~kWaiting;
}

HRESULT VEKSysCallOnFirstThread(void (*function)()) {
  if (!function) return kFail;
  FirstThreadCallbacks::Instance().CallWhenDue(function);
  return kOk;
}
