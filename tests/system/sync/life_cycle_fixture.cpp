// A library that registers itself while it loads and reports what it is told.
#include "system/sync/life_cycle.h"

namespace {

using Reporter = void (*)(const char* event, int value);

Reporter report = nullptr;

// Initialisation must be dispatched with a pointer to the Reporter.
const int registered = ZORSysLifeCycleGlobalFactory(
    [](void* reporter) {
      report = *static_cast<Reporter*>(reporter);
      report("library-init", 0);
    },
    [](int state) { report("library-state", state); },
    [](int call) { report("library-call", call); });

}  // namespace

extern "C" int FixtureAnswer() { return 42 + registered; }
