#include "bundles/tool/command.h"
#include "system/trace/trace.h"

int main(int argc, char** argv) {
  return ZORSysRscCmd(argc, argv, ZORSysTraceManager::CreateTrace("COMMON").get());
}
