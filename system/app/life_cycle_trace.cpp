#include "system/app/life_cycle_trace.h"

namespace sysnet {
namespace {

ZORSysTrace* life_cycle_trace = nullptr;

}  // namespace

const ZORSysTrace* LifeCycleTrace() { return life_cycle_trace; }

void OpenLifeCycleTrace() {
  if (life_cycle_trace) return;
  ZORSysTraceManager::Destroy();
  ZORSysTraceManager::Start();
  ZORSysTraceCreate__(&life_cycle_trace, kLifeCycleTraceName);
}

void CloseLifeCycleTrace() {
  ZORSysTraceDestroy__(&life_cycle_trace);
  ZORSysTraceManager::Destroy();
}

bool IsSecret(std::string_view name) {
  return name == "SUPER_USER_PWD" || name == "-Cas" || name == "--Cas";
}

std::string WithoutSecret(std::string_view assignment) {
  const std::size_t equals = assignment.find('=');
  if (equals == assignment.npos || !IsSecret(assignment.substr(0, equals))) {
    return std::string{assignment};
  }
  return std::string{assignment.substr(0, equals + 1)} + kHiddenValue;
}

}  // namespace sysnet
