// The frame of a program: its process-wide values, and the run that leads it through its life
// events. For the thread that runs the application. Results are 0 or -1.
#pragma once

#include <functional>
#include <string>

#include "system/sync/life_cycle.h"

enum ZORSysNeutralCoreState : int {
  kStateTerminated = 0,
  kStateResumed = 1,
  kStateSuspended = 2,
  kStateLaunched = 8,
};

enum ZORSysNeutralCoreSystemCall : int {
  kCallMemoryWarning = 0,
  kCallPreferencesChanged = 3,
  kCallMain = 12,  // The program does its work here.
};

using ZORSysNeutralCoreOnCreate = void (*)(void* user_data);
using ZORSysNeutralCoreOnEvent = void (*)(int event);

// Any of them may be null.
void ZORSysNeutralCoreSetCallbacks(ZORSysNeutralCoreOnCreate on_create,
                                   ZORSysNeutralCoreOnEvent on_state_change,
                                   ZORSysNeutralCoreOnEvent on_system_call);

// Restarts the trace facility, takes the arguments and the process environment into the main
// context, then sends create, launched, resumed, kCallMain, suspended and terminated. Termination
// happens once per process, also when a callback calls exit().
int ZORSysNeutralCoreRun(int count, const char* const* arguments,
                         ZORSysNeutralCoreOnCreate on_create,
                         ZORSysNeutralCoreOnEvent on_state_change,
                         ZORSysNeutralCoreOnEvent on_system_call);
// Sends the same events without the preparation. Always answers -1.
int ZORSysNeutralCoreRunWithData(void* user_data, ZORSysNeutralCoreOnCreate on_create,
                                 ZORSysNeutralCoreOnEvent on_state_change,
                                 ZORSysNeutralCoreOnEvent on_system_call);
void* ZORSysNeutralCoreGetUserData();

// Send one event to the registered modules, then to the program.
void ZORSysNeutralCoreSendStateChange(int state);
void ZORSysNeutralCoreSendSystemCall(int call);

// Takes effect only through the exit callback of the current argument suite.
int ZORSysNeutralCoreApplicationLifeCycleExit(int code);
int ZORSysNeutralCoreApplicationLifeCycleExitSuccess();
int ZORSysNeutralCoreApplicationLifeCycleExitFailure();

// The getters answer null while nothing is set. Directories lose their final '/' characters.
int ZORSysNeutralCoreSetApplicationName(const char* name);
const char* ZORSysNeutralCoreGetApplicationName();
int ZORSysNeutralCoreSetCacheDirectory(const char* path);
const char* ZORSysNeutralCoreGetCacheDirectory();
int ZORSysNeutralCoreSetRepositoryDirectory(std::string& slot, const char* path);
int ZORSysNeutralCoreSetExternalResourceDirectory(std::string& slot, const char* path);

// Once enabled, the check answers 0 under the test framework.
void ZORSysNeutralCoreEnableQTXCheck();
int ZORSysNeutralCoreIsInQTX();

int ZORSysNeutralCoreGetFunctionAddress(void** address, const char* library, const char* symbol);

// Reads lines of the form "01 02 text"; one of up to five characters is all text and has the
// numbers -1. Empty lines, and comments that begin with '#', ':' or ';', are skipped. A callback
// that answers other than 0 makes the result -1 but does not stop the reading.
int ZORSysNeutralCoreReadNumberedLines(
    const char* file, const std::function<int(const char* text, int first, int second)>& callback);

// A life-cycle registration that is finalised when the object goes.
class ZORSysNeutralCoreDynamicMain {
 public:
  ZORSysNeutralCoreDynamicMain(const char* name, void (*initialize)(void*),
                               void (*change_state)(int), void (*system_call)(int),
                               ZORSysLifeCyclePriorFlag priority)
      : registration_{ZORSysLifeCycleGlobalFactoryInternal(name, initialize, change_state,
                                                           system_call, priority)} {}
  ~ZORSysNeutralCoreDynamicMain() { ZORSysLifeCycleGlobalFactoryInternalCheck(registration_); }
  ZORSysNeutralCoreDynamicMain(const ZORSysNeutralCoreDynamicMain&) = delete;
  ZORSysNeutralCoreDynamicMain& operator=(const ZORSysNeutralCoreDynamicMain&) = delete;

 private:
  ZORSysLifeCycleStruct* registration_;
};
