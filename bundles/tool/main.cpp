#include "bundles/tool/command.h"
#include "system/trace/trace.h"

namespace {

// The shell sees only the low byte of the result code; a failure must never read as success there.
int ExitStatus(int result) {
  constexpr int kStatusBits = 0xFF;
  constexpr int kFailed = 1;
  if (result == 0) return 0;
  return (result & kStatusBits) != 0 ? result : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  return ExitStatus(ZORSysRscCmd(argc, argv, ZORSysTraceManager::CreateTrace("COMMON").get()));
}
