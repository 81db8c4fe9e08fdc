#include "system/sync/life_cycle.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <utility>

#include "system/sync/mutex.h"
#include "system/sync/shared_library.h"

namespace {

using Registration = ZORSysLifeCycleStruct;
// A list, because callers keep pointers and dispatched functions register during a walk.
using Registrations = std::list<Registration>;

constexpr int kTerminationState = 0;

bool FinalizeOne(Registration& registration) {
  const auto change_state = std::exchange(registration.change_state, nullptr);
  if (change_state) change_state(kTerminationState);
  return change_state != nullptr;
}

void FinalizeLastFirst(Registrations& registrations) {
  for (auto position = registrations.end(); position != registrations.begin();)
    FinalizeOne(*--position);
}

// One mutex covers loading as well as dispatching: each of them can lead to the other.
class ZORSysLifeCycleManager {
 public:
  // Never destroyed, since finalisation may run from an exit handler.
  static ZORSysLifeCycleManager& Instance() {
    static auto& instance = *new ZORSysLifeCycleManager;
    return instance;
  }

  Registration& Register(const Registration& given) {
    const std::lock_guard lock{mutex_};
    Registration& stored = Store(given);
    if (phase_ > Phase::kInitializing) InitializeOne(stored);
    return stored;
  }

  bool Initialize(void* argument) {
    const std::lock_guard lock{mutex_};
    if (phase_ != Phase::kCollecting) return false;
    phase_ = Phase::kInitializing;
    argument_ = argument;
    while (Registration* next = FirstUninitialized()) InitializeOne(*next);
    phase_ = Phase::kInitialized;
    return true;
  }

  void Dispatch(void (*Registration::*function)(int), int value) {
    const std::lock_guard lock{mutex_};
    for (const Registrations* registrations : {&private_, &ordinary_})
      for (const Registration& registration : *registrations)
        if (registration.*function) (registration.*function)(value);
  }

  bool Finalize(Registration& registration) {
    const std::lock_guard lock{mutex_};
    return FinalizeOne(registration);
  }

  void FinalizeAll() {
    const std::lock_guard lock{mutex_};
    if (phase_ == Phase::kInitialized) phase_ = Phase::kFinalized;
    for (Library& library : libraries_) FinalizeLastFirst(library.registrations);
    FinalizeLastFirst(ordinary_);
    FinalizeLastFirst(private_);
  }

  void* Load(const char* name) {
    const std::lock_guard lock{mutex_};
    if (void* const present = OpenSharedLibrary(name, RTLD_NOLOAD)) {
      dlclose(present);
      return present;
    }
    if (phase_ != Phase::kInitialized) return nullptr;

    const auto library = libraries_.emplace(libraries_.end());
    Registrations* const outer = std::exchange(collecting_, &library->registrations);
    void* const handle = OpenSharedLibrary(name);
    collecting_ = outer;
    library->handle = handle;
    if (!handle) libraries_.erase(library);
    return handle;
  }

  void* FindFunction(void* handle, const char* symbol) {
    const std::lock_guard lock{mutex_};
    return FindSharedSymbol(handle, symbol);
  }

  bool Unload(void*& handle) {
    const std::lock_guard lock{mutex_};
    const auto library = std::ranges::find(libraries_, handle, &Library::handle);
    if (!handle || library == libraries_.end()) return true;
    // The records stay: the library's static destructors may hold pointers to them.
    FinalizeLastFirst(library->registrations);
    if (dlclose(handle) != 0) return false;
    handle = library->handle = nullptr;
    return true;
  }

 private:
  enum class Phase { kCollecting, kInitializing, kInitialized, kFinalized };

  struct Library {
    void* handle = nullptr;
    Registrations registrations;
  };

  Registration& Store(const Registration& given) {
    if (given.priority < kFirstPrivatePriority) return collecting_->emplace_back(given);
    const auto place =
        std::ranges::upper_bound(private_, given.priority, {}, &Registration::priority);
    return *private_.insert(place, given);
  }

  // Searches from the start, since an initialisation may register with a lower priority.
  Registration* FirstUninitialized() {
    for (Registrations* registrations : {&private_, &ordinary_})
      for (Registration& registration : *registrations)
        if (registration.initialize) return &registration;
    return nullptr;
  }

  void InitializeOne(Registration& registration) {
    std::exchange(registration.initialize, nullptr)(argument_);
  }

  VEKMutex mutex_;
  Phase phase_ = Phase::kCollecting;
  void* argument_ = nullptr;
  Registrations private_;
  Registrations ordinary_;
  std::list<Library> libraries_;
  Registrations* collecting_ = &ordinary_;  // During a load, those of the library.
};

ZORSysLifeCycleManager& Manager() { return ZORSysLifeCycleManager::Instance(); }

int ResultOf(bool succeeded) { return succeeded ? 0 : -1; }

}  // namespace

ZORSysLifeCycleStruct* ZORSysLifeCycleGlobalFactoryInternal(const char*, void (*initialize)(void*),
                                                            void (*change_state)(int),
                                                            void (*system_call)(int),
                                                            ZORSysLifeCyclePriorFlag priority) {
  if (!initialize) return nullptr;
  return &Manager().Register({priority, initialize, change_state, system_call});
}

int ZORSysLifeCycleGlobalFactoryPrivate(ZORSysLifeCyclePriorFlag priority,
                                        void (*initialize)(void*), void (*change_state)(int),
                                        void (*system_call)(int)) {
  return ResultOf(ZORSysLifeCycleGlobalFactoryInternal(nullptr, initialize, change_state,
                                                       system_call, priority) != nullptr);
}

int ZORSysLifeCycleGlobalFactory(void (*initialize)(void*), void (*change_state)(int),
                                 void (*system_call)(int)) {
  return ZORSysLifeCycleGlobalFactoryPrivate(0, initialize, change_state, system_call);
}

int ZORSysLifeCycleGlobalFactoryInternalCheck(ZORSysLifeCycleStruct* registration) {
  return ResultOf(registration && Manager().Finalize(*registration));
}

int ZORSysLifeCycleDispatchInitializationEx(void* argument) {
  return ResultOf(Manager().Initialize(argument));
}

int ZORSysLifeCycleDispatchInitialization() {
  return ZORSysLifeCycleDispatchInitializationEx(nullptr);
}

void ZORSysLifeCycleDispatchStateChange(int state) {
  Manager().Dispatch(&Registration::change_state, state);
}

void ZORSysLifeCycleDispatchSystemCall(int call) {
  Manager().Dispatch(&Registration::system_call, call);
}

void ZORSysLifeCycleDispatchFinalization() { Manager().FinalizeAll(); }

int ZORSysLifeCycleDynamicLoad(const char* name, void** handle) {
  if (!name || !handle) return -1;
  *handle = Manager().Load(name);
  return ResultOf(*handle != nullptr);
}

void* ZORSysLifeCycleDynamicGetFunction(void* handle, const char* symbol) {
  return Manager().FindFunction(handle, symbol);
}

int ZORSysLifeCycleDynamicUnload(void** handle) {
  return ResultOf(handle && Manager().Unload(*handle));
}
