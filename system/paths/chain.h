// The running result that chains path operations.
#pragma once

#include "system/result.h"

namespace sysnet {

// Runs `step` and stores its result, unless an earlier step failed. `result` may be null.
void Chain(HRESULT* result, auto step) {
  if (result && Failed(*result)) return;
  const HRESULT outcome = step();
  if (result) *result = outcome;
}

}  // namespace sysnet
