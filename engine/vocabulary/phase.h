// When an action runs, and what running it means.
#pragma once

// A run goes through kChecker before every step, then kEarly and kNormal, then the closing passes.
// A declared phase may also be a positive number N: kAtTheEnd from pass N on.
enum class Phase {
  kSkip = -5,  // Journaled as executed without running.
  kNever = -4,
  kChecker = -3,
  kEarly = -2,
  kNormal = -1,
  kAtTheEnd = 0,
};

// The closing passes count from 0 to kLastPass; the other phases have no pass.
inline constexpr int kNoPass = -1;
inline constexpr int kLastPass = 999;

enum class RunKind { kExecute = 0, kDelete = 1, kFillCache = 2 };
