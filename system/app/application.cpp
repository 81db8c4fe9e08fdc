#include "system/app/application.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

#include "system/app/context.h"
#include "system/app/dumps.h"
#include "system/app/environment.h"
#include "system/app/life_cycle_trace.h"
#include "system/sync/context.h"
#include "system/sync/library_manager.h"

namespace {

using ContextManager = ZORSysNeutralCoreApplicationContextManager;
using sysnet::LifeCycleTrace;

struct Application {
  std::optional<std::string> name;
  std::optional<std::string> cache_directory;
  void* user_data = nullptr;
  ZORSysNeutralCoreOnCreate on_create = nullptr;
  ZORSysNeutralCoreOnEvent on_state_change = nullptr;
  ZORSysNeutralCoreOnEvent on_system_call = nullptr;
  bool terminated = false;
  bool checks_test_framework = false;
};

// Never destroyed: termination may run from an exit handler.
Application& TheApplication() {
  static Application& application = *new Application;
  return application;
}

void Inform(const char* line) {
  if (const ZORSysTrace* trace = LifeCycleTrace()) trace->Info("%s", line);
}

void Warn(const char* line) {
  if (const ZORSysTrace* trace = LifeCycleTrace()) trace->Warning("%s", line);
}

int SetDirectory(std::string& slot, const char* path, const char* kind) {
  if (!path) return -1;
  slot = path;
  while (slot.size() > 1 && slot.ends_with('/')) slot.pop_back();
  if (const ZORSysTrace* trace = LifeCycleTrace()) {
    trace->Info("Setting %s path '%s'", kind, slot.c_str());
  }
  return 0;
}

void ImportProcessEnvironment() {
  int count = 0;
  while (environ && environ[count]) ++count;
  char** slots = nullptr;
  if (ZORSysNeutralCoreAllocateStaticVariables(count, &slots) != 0) return;
  for (int i = 0; i < count; ++i) ZORSysNeutralCoreSetVariableTextAndScan(slots + i, environ[i]);
}

int Start(int count, const char* const* arguments) {
  if (!LifeCycleTrace()) {
    sysnet::OpenLifeCycleTrace();
    sysnet::DumpWelcome();
  }
  const bool has_arguments = ZORSysNeutralCoreSetArguments(count, arguments) == 0;
  // `arguments` may have been those of the suite that was just replaced.
  if (has_arguments) ZORSysNeutralCoreSetApplicationName(*ZORSysNeutralCoreGetArguments(&count));
  ImportProcessEnvironment();
  ZORSysNeutralCoreExpandVariables();
  return has_arguments ? 0 : -1;
}

void Terminate() {
  Application& application = TheApplication();
  if (application.terminated) return;
  Inform("-- onTerminate (Flag 's_ExitAlreadyDone' is -1)");
  application.terminated = true;
  if (application.on_state_change) application.on_state_change(kStateTerminated);
  ZORSysLifeCycleDispatchFinalization();
  Inform("Release cache directory path string");
  application.cache_directory.reset();
  ZORSysContextFinalize();
  ContextManager::Stop();
  sysnet::CloseLifeCycleTrace();
}

void TerminateAtExit() {
  if (TheApplication().terminated) return;
  Warn("A call to 'exit' has been found...");
  Terminate();
}

void EvaluateDevelopmentStage() {
  int stage = 0;
  ZORSysGetDevelopmentStage(&stage);
}

void Create(void* user_data) {
  std::atexit(TerminateAtExit);
  EvaluateDevelopmentStage();
  sysnet::DumpEverything();
  ZORSysLifeCycleDispatchInitialization();
  Application& application = TheApplication();
  if (!application.on_create) return Warn("-- OnCreate NOT found");
  Inform("++ OnCreate");
  application.user_data = user_data;
  application.on_create(user_data);
}

void RunLife(void* user_data) {
  Create(user_data);
  ZORSysNeutralCoreSendStateChange(kStateLaunched);
  ZORSysNeutralCoreSendStateChange(kStateResumed);
  ZORSysNeutralCoreSendSystemCall(kCallMain);
  ZORSysNeutralCoreSendStateChange(kStateSuspended);
  ZORSysNeutralCoreSendStateChange(kStateTerminated);
}

constexpr char kBlanks[] = " \t";

bool IsComment(std::string_view line) {
  const std::size_t first = line.find_first_not_of(kBlanks);
  return first != line.npos && line.find_first_of("#:;") == first;
}

struct NumberedLine {
  std::string text;
  int first = -1;
  int second = -1;
};

NumberedLine ParseNumberedLine(const std::string& line) {
  constexpr std::size_t kDigits = 2, kSecondColumn = 3, kTextColumn = 6;
  if (line.size() < kTextColumn) return {line};
  const auto number_at = [&](std::size_t at) {
    return std::atoi(line.substr(at, kDigits).c_str());
  };
  const std::size_t text = std::min(line.find_first_not_of(kBlanks, kTextColumn), line.size());
  return {line.substr(text), number_at(0), number_at(kSecondColumn)};
}

}  // namespace

void ZORSysNeutralCoreSetCallbacks(ZORSysNeutralCoreOnCreate on_create,
                                   ZORSysNeutralCoreOnEvent on_state_change,
                                   ZORSysNeutralCoreOnEvent on_system_call) {
  TheApplication().on_create = on_create;
  TheApplication().on_state_change = on_state_change;
  TheApplication().on_system_call = on_system_call;
}

int ZORSysNeutralCoreRun(int count, const char* const* arguments,
                         ZORSysNeutralCoreOnCreate on_create,
                         ZORSysNeutralCoreOnEvent on_state_change,
                         ZORSysNeutralCoreOnEvent on_system_call) {
  ZORSysNeutralCoreSetCallbacks(on_create, on_state_change, on_system_call);
  if (Start(count, arguments) != 0) return -1;
  RunLife(nullptr);
  return 0;
}

int ZORSysNeutralCoreRunWithData(void* user_data, ZORSysNeutralCoreOnCreate on_create,
                                 ZORSysNeutralCoreOnEvent on_state_change,
                                 ZORSysNeutralCoreOnEvent on_system_call) {
  ZORSysNeutralCoreSetCallbacks(on_create, on_state_change, on_system_call);
  RunLife(user_data);
  return -1;
}

void* ZORSysNeutralCoreGetUserData() { return TheApplication().user_data; }

void ZORSysNeutralCoreSendStateChange(int state) {
  switch (state) {
    case kStateTerminated:
      return Terminate();
    case kStateSuspended:
      ZORSysReleaseDevelopmentStage();
      Inform("-- onSuspend");
      break;
    case kStateResumed:
      EvaluateDevelopmentStage();
      Inform("++ onResume");
      break;
    case kStateLaunched:
      sysnet::DumpDynamicVariablesAndArguments();
      Inform("++ onLaunched");
      break;
    default:
      if (const ZORSysTrace* trace = LifeCycleTrace()) trace->Info("-- unknown state (%d)", state);
  }
  ZORSysLifeCycleDispatchStateChange(state);
  if (const auto callback = TheApplication().on_state_change) callback(state);
}

void ZORSysNeutralCoreSendSystemCall(int call) {
  switch (call) {
    case kCallMemoryWarning:
      Inform("++ onMemoryWarning");
      break;
    case kCallPreferencesChanged:
      sysnet::DumpDynamicVariablesAndArguments();
      Inform("++ onPreferencesChanged");
      break;
    default:
      if (const ZORSysTrace* trace = LifeCycleTrace()) trace->Info("-- unknown call (%d)", call);
  }
  ZORSysLifeCycleDispatchSystemCall(call);
  if (const auto callback = TheApplication().on_system_call) callback(call);
}

int ZORSysNeutralCoreApplicationLifeCycleExit(int code) {
  ContextManager::Start();
  ZORSysNeutralCoreContext* context = nullptr;
  if (ZORSysNeutralCoreGetCurrentContext(&context) != 0) return -1;
  if (const ZORSysTrace* trace = LifeCycleTrace()) {
    trace->Warning(
        "Call 'ZORSysNeutralCoreApplicationLifeCycleExit' expected (%d) for context '%s'", code,
        context->name.empty() ? "?\?Unknonw??" : context->name.c_str());
  }
  const ZORSysEnvironArgumentSuite* suite = context->environment.CurrentArgumentSuite();
  if (suite && suite->exit_callback) {
    // Before the callback, which may well terminate the application and so end the context.
    context->state = ZORSysNeutralCoreContext::kStopped;
    context->exit_code = code;
    suite->exit_callback(0);
  }
  return 0;
}

int ZORSysNeutralCoreApplicationLifeCycleExitSuccess() {
  return ZORSysNeutralCoreApplicationLifeCycleExit(0);
}

int ZORSysNeutralCoreApplicationLifeCycleExitFailure() {
  return ZORSysNeutralCoreApplicationLifeCycleExit(-1);
}

int ZORSysNeutralCoreSetApplicationName(const char* name) {
  if (!name) return -1;
  if (const ZORSysTrace* trace = LifeCycleTrace())
    trace->Info("Setting application name '%s'", name);
  TheApplication().name = name;
  return 0;
}

const char* ZORSysNeutralCoreGetApplicationName() {
  const auto& name = TheApplication().name;
  return name ? name->c_str() : nullptr;
}

int ZORSysNeutralCoreSetCacheDirectory(const char* path) {
  std::string directory;
  if (SetDirectory(directory, path, "directory") != 0) return -1;
  TheApplication().cache_directory = directory;
  return 0;
}

const char* ZORSysNeutralCoreGetCacheDirectory() {
  const auto& directory = TheApplication().cache_directory;
  return directory ? directory->c_str() : nullptr;
}

int ZORSysNeutralCoreSetRepositoryDirectory(std::string& slot, const char* path) {
  return SetDirectory(slot, path, "repository directory");
}

int ZORSysNeutralCoreSetExternalResourceDirectory(std::string& slot, const char* path) {
  return SetDirectory(slot, path, "external resource directory");
}

void ZORSysNeutralCoreEnableQTXCheck() { TheApplication().checks_test_framework = true; }

int ZORSysNeutralCoreIsInQTX() {
  return TheApplication().checks_test_framework && ZORIsInQTX() ? 0 : -1;
}

int ZORSysNeutralCoreGetFunctionAddress(void** address, const char* library, const char* symbol) {
  if (!address) return -1;
  *address =
      library && symbol ? VEKThrLibraryManager::GetFunctionAddress(library, symbol) : nullptr;
  return *address ? 0 : -1;
}

int ZORSysNeutralCoreReadNumberedLines(const char* file,
                                       const std::function<int(const char*, int, int)>& callback) {
  if (!file || !callback) return -1;
  std::ifstream stream{file};
  if (!stream) return -1;
  bool refused = false;
  for (std::string line; std::getline(stream, line);) {
    line.resize(std::min(line.find('\r'), line.size()));
    if (line.empty() || IsComment(line)) continue;
    const NumberedLine numbered = ParseNumberedLine(line);
    refused |= callback(numbered.text.c_str(), numbered.first, numbered.second) != 0;
  }
  return refused || stream.bad() ? -1 : 0;
}
