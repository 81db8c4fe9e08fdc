// Application contexts, and the variables and arguments that the current one offers.
// Results are 0 or -1. The lookups and ZORSysNeutralCoreSetVariable may be called from any thread;
// everything else belongs to the thread that runs the application.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "system/app/environment_manager.h"

// A thread makes a context its own with ZORSysContextSetCurrentContext.
class ZORSysNeutralCoreContext {
 public:
  static constexpr int kStopped = -1;
  static constexpr int kRunning = 0;
  static constexpr int kNoExitCode = 127;

  ZORSysNeutralCoreContext();
  ~ZORSysNeutralCoreContext();

  int mode() const { return mode_; }
  // The modes are 1 to 4; any other value stores 0.
  void set_mode(int mode);

  int state = kStopped;
  int exit_code = kNoExitCode;
  std::string name;
  std::string description;
  std::array<std::string, 4> notes;  // For the program's own use.
  ZORSysEnvironmentManager environment;

 private:
  int mode_ = 0;
};

// Owns the main context, from the start of the library's life cycle to termination.
class ZORSysNeutralCoreApplicationContextManager {
 public:
  ZORSysNeutralCoreApplicationContextManager() = delete;

  // Does nothing when already started.
  static void Start();
  static void Stop();
  // Starts the manager and gives the main context.
  static int ZORSysNeutralCoreGetContext(ZORSysNeutralCoreContext** context);
};

// Stores -1 for "yes" and 0 for "no".
int ZORSysNeutralCoreIsStarted(int* started);
int ZORSysNeutralCoreIsMainContext(const ZORSysNeutralCoreContext* context);
int ZORSysNeutralCoreGetCurrentContext(ZORSysNeutralCoreContext** context);

// These ask the current context, then the main one. They fail while the manager is not started.
// A text lives until its variable is changed: take the copy where another thread may do that.
const char* ZORSysNeutralCoreLookupVariable(const char* name);
std::optional<std::string> ZORSysNeutralCoreCopyVariable(const char* name);
const char* ZORSysNeutralCoreLookupOfficialVariable(const char* name);
const char* const* ZORSysNeutralCoreGetArguments(int* count);
// Sets it in the current context, and fails likewise.
int ZORSysNeutralCoreSetVariable(const char* name, const char* value);

// The rest start the manager, and work on the current context unless they say otherwise.
int ZORSysNeutralCoreAllocateOfficialVariables(int count, char*** slots);
int ZORSysNeutralCoreAllocateStaticVariables(int count, char*** slots);
int ZORSysNeutralCoreAllocateDynamicVariables(int count, char*** slots);
// Stores a "NAME=value" text without the '/' characters that end the value.
int ZORSysNeutralCoreSetVariableText(char** slot, const char* text);
int ZORSysNeutralCoreSetVariableTextAndScan(char** slot, const char* text);
int ZORSysNeutralCoreExpandVariables();

// Replace the arguments of the main context.
int ZORSysNeutralCoreSetArguments(int count, const char* const* arguments);
int ZORSysNeutralCoreSetArgumentsFromText(const char* text);
int ZORSysNeutralCoreAddArgumentsFromText(const char* text);
