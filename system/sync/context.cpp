#include "system/sync/context.h"

#include <atomic>

namespace {

enum class Phase { kUnused, kInitialized, kFinalized };

std::atomic<Phase> phase = Phase::kUnused;
std::atomic<void*> root_context = nullptr;
std::atomic<void*> last_context_set = nullptr;
thread_local void* thread_context = nullptr;

bool AdvancePhase(Phase from, Phase to) { return phase.compare_exchange_strong(from, to); }

}  // namespace

int ZORSysContextInitialize() {
  AdvancePhase(Phase::kUnused, Phase::kInitialized);
  return 0;
}

int ZORSysContextFinalize() {
  return AdvancePhase(Phase::kInitialized, Phase::kFinalized) ? 0 : -1;
}

void* ZORSysContextGetRootContext() { return root_context; }

void* ZORSysContextGetCurrentContext() {
  void* const root = root_context;
  if (phase != Phase::kInitialized || !thread_context) return root;
  void* const last = last_context_set;
  return thread_context == root && last ? last : thread_context;
}

int ZORSysContextSetCurrentContext(void* context) {
  ZORSysContextInitialize();
  if (phase == Phase::kFinalized) return -1;
  void* no_root = nullptr;
  root_context.compare_exchange_strong(no_root, context);
  last_context_set = context;
  thread_context = context;
  return 0;
}
