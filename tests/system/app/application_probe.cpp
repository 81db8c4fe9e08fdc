// Runs an application that prints what happens to it. "-exit" makes it leave from a callback.
#include <cstdio>
#include <cstdlib>

#include "system/app/application.h"
#include "system/app/arguments.h"
#include "system/app/context.h"
#include "system/app/environment.h"
#include "system/strings/unicode_string.h"

namespace {

void OnCreate(void*) {
  std::printf("create\n");
  for (const char* name : {"PLACE", "PWD"}) {
    if (const char* value = ZORSysNeutralCoreLookupVariable(name))
      std::printf("%s=%s\n", name, value);
  }
  VEKUnicodeString path;
  ZORGetEnvInt("VEKInstallPath", &path);
  std::printf("installed in %s\n", path.ToUTF8().c_str());
}

void OnSystemCall(int call) {
  std::printf("call %d\n", call);
  int kind = 0;
  VEKUnicodeString value;
  if (ZORSysGetAppArgument("exit", kind, value) == kOk) std::exit(EXIT_SUCCESS);
}

}  // namespace

int main(int count, char** arguments) {
  const auto on_state_change = [](int state) { std::printf("state %d\n", state); };
  return ZORSysNeutralCoreRun(count, arguments, OnCreate, on_state_change, OnSystemCall);
}
