#include "system/app/context.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "system/app/life_cycle_trace.h"
#include "system/sync/context.h"
#include "system/sync/life_cycle.h"

namespace {

using Context = ZORSysNeutralCoreContext;
using Environment = ZORSysEnvironmentManager;
using Manager = ZORSysNeutralCoreApplicationContextManager;

constexpr int kLastMode = 4;

struct Contexts {
  // The trace and the language support look variables up under their own locks, so neither may be
  // called while this one is held.
  std::mutex mutex;
  bool started = false;
  std::unique_ptr<Context> main;
  // A thread's context pointer is opaque, and outlives the context when it is the root.
  std::unordered_set<const void*> alive;

  Context* Current() const {
    void* const current = ZORSysContextGetCurrentContext();
    return started && alive.contains(current) ? static_cast<Context*>(current) : nullptr;
  }
};

// Never destroyed: termination may run from an exit handler.
Contexts& TheContexts() {
  static Contexts& contexts = *new Contexts;
  return contexts;
}

// The first answer of the current environment and the main one, passed through `keep` under the
// lock.
template <typename Keep>
auto AskEnvironments(auto ask, Keep keep) {
  Contexts& contexts = TheContexts();
  const std::lock_guard lock{contexts.mutex};
  decltype(ask(contexts.main->environment)) answer = nullptr;
  for (Context* context : {contexts.Current(), contexts.main.get()}) {
    if (context && !answer) answer = ask(context->environment);
  }
  return keep(answer);
}

auto AskEnvironments(auto ask) {
  return AskEnvironments(ask, [](auto answer) { return answer; });
}

Environment* CurrentEnvironment() {
  Manager::Start();
  Context* context = nullptr;
  return ZORSysNeutralCoreGetCurrentContext(&context) == 0 ? &context->environment : nullptr;
}

Environment* MainEnvironment() {
  Context* context = nullptr;
  return Manager::ZORSysNeutralCoreGetContext(&context) == 0 ? &context->environment : nullptr;
}

int AllocateVariables(Environment::Array array, int count, char*** slots) {
  Environment* environment = CurrentEnvironment();
  if (!environment || !slots || environment->Allocate(array, count) != 0) return -1;
  *slots = environment->Slots(array);
  return 0;
}

// The first character of the value always stays, so that "PWD=/" keeps its meaning.
std::string WithoutFinalSlashes(std::string_view text) {
  const std::size_t equals = text.find('=');
  const std::size_t value = equals == text.npos ? 0 : equals + 1;
  while (text.size() > value + 1 && text.ends_with('/')) text.remove_suffix(1);
  return std::string{text};
}

[[maybe_unused]] const int kRegistration = ZORSysLifeCycleGlobalFactoryPrivate(
    kApplicationContextPriority, [](void*) { Manager::Start(); }, [](int) { Manager::Start(); },
    [](int) { Manager::Start(); });

}  // namespace

Context::ZORSysNeutralCoreContext() {
  const std::lock_guard lock{TheContexts().mutex};
  TheContexts().alive.insert(this);
}

Context::~ZORSysNeutralCoreContext() {
  const std::lock_guard lock{TheContexts().mutex};
  TheContexts().alive.erase(this);
}

void Context::set_mode(int mode) { mode_ = mode >= 1 && mode <= kLastMode ? mode : 0; }

void Manager::Start() {
  Contexts& contexts = TheContexts();
  if (const std::lock_guard lock{contexts.mutex}; std::exchange(contexts.started, true)) return;

  const ZORSysTrace* trace = sysnet::LifeCycleTrace();
  if (trace) trace->Info("Need a new context manager...");
  auto main = std::make_unique<Context>();
  if (trace) trace->Info("...New context successfully created (%p)", static_cast<void*>(&contexts));
  main->name = "Main";
  main->description = "Main context.";
  main->state = Context::kRunning;
  if (ZORSysContextSetCurrentContext(main.get()) != 0) return;
  if (trace) trace->Info("Main context successfully registered...");

  const std::lock_guard lock{contexts.mutex};
  contexts.main.swap(main);
}

void Manager::Stop() {
  std::unique_ptr<Context> main;  // Destroyed after the lock is released.
  const std::lock_guard lock{TheContexts().mutex};
  TheContexts().main.swap(main);
  TheContexts().started = false;
}

int Manager::ZORSysNeutralCoreGetContext(Context** context) {
  if (!context) return -1;
  Start();
  const std::lock_guard lock{TheContexts().mutex};
  *context = TheContexts().main.get();
  return *context ? 0 : -1;
}

int ZORSysNeutralCoreIsStarted(int* started) {
  if (!started) return -1;
  const std::lock_guard lock{TheContexts().mutex};
  *started = TheContexts().started ? -1 : 0;
  return 0;
}

int ZORSysNeutralCoreIsMainContext(const Context* context) {
  const std::lock_guard lock{TheContexts().mutex};
  return context && context == TheContexts().main.get() ? 0 : -1;
}

int ZORSysNeutralCoreGetCurrentContext(Context** context) {
  if (!context) return -1;
  const std::lock_guard lock{TheContexts().mutex};
  *context = TheContexts().Current();
  return *context ? 0 : -1;
}

const char* ZORSysNeutralCoreLookupVariable(const char* name) {
  return AskEnvironments([&](Environment& environment) { return environment.Lookup(name); });
}

std::optional<std::string> ZORSysNeutralCoreCopyVariable(const char* name) {
  return AskEnvironments(
      [&](Environment& environment) { return environment.Lookup(name); },
      [](const char* value) { return value ? std::optional<std::string>{value} : std::nullopt; });
}

const char* ZORSysNeutralCoreLookupOfficialVariable(const char* name) {
  return AskEnvironments(
      [&](Environment& environment) { return environment.LookupOfficial(name); });
}

const char* const* ZORSysNeutralCoreGetArguments(int* count) {
  if (!count) return nullptr;
  const ZORSysEnvironArgumentSuite* suite =
      AskEnvironments([](Environment& environment) { return environment.CurrentArgumentSuite(); });
  *count = suite ? suite->count() : 0;
  return suite ? suite->arguments() : nullptr;
}

int ZORSysNeutralCoreSetVariable(const char* name, const char* value) {
  const std::lock_guard lock{TheContexts().mutex};
  Context* context = TheContexts().Current();
  return context ? context->environment.SetVariable(name, value) : -1;
}

int ZORSysNeutralCoreAllocateOfficialVariables(int count, char*** slots) {
  return AllocateVariables(Environment::kOfficial, count, slots);
}

int ZORSysNeutralCoreAllocateStaticVariables(int count, char*** slots) {
  return AllocateVariables(Environment::kStatic, count, slots);
}

int ZORSysNeutralCoreAllocateDynamicVariables(int count, char*** slots) {
  return AllocateVariables(Environment::kDynamic, count, slots);
}

int ZORSysNeutralCoreSetVariableText(char** slot, const char* text) {
  Environment* environment = CurrentEnvironment();
  if (!environment || !text) return -1;
  return environment->SetVariableText(slot, WithoutFinalSlashes(text).c_str());
}

int ZORSysNeutralCoreSetVariableTextAndScan(char** slot, const char* text) {
  if (ZORSysNeutralCoreSetVariableText(slot, text) != 0) return -1;
  return CurrentEnvironment()->ScanForReferences(*slot);
}

int ZORSysNeutralCoreExpandVariables() {
  Environment* environment = CurrentEnvironment();
  if (!environment) return -1;
  environment->ExpandReferences();
  return 0;
}

int ZORSysNeutralCoreSetArguments(int count, const char* const* arguments) {
  Environment* environment = MainEnvironment();
  return environment ? environment->SetArgumentSuite(arguments, count) : -1;
}

int ZORSysNeutralCoreSetArgumentsFromText(const char* text) {
  Environment* environment = MainEnvironment();
  return environment ? environment->SetArgumentSuiteFromText(text) : -1;
}

int ZORSysNeutralCoreAddArgumentsFromText(const char* text) {
  Environment* environment = CurrentEnvironment();
  return environment && text ? environment->AddArgumentSuiteFromText(text) : -1;
}
