// Progress that is earned in fractions of an action's duration.
#pragma once

#include <cstdint>

#include "engine/actions/action.h"

namespace kts {

// Hands whole milliseconds to the progress display, at least a hundredth of the duration at a time,
// and carries the rest over.
class ProgressCredit {
 public:
  explicit ProgressCredit(std::int64_t duration) : duration_{static_cast<float>(duration)} {}

  // Earns one of `parts` equal parts of the duration.
  void EarnOneOf(std::int64_t parts) {
    earned_ += duration_ / static_cast<float>(parts);
    const auto whole = static_cast<std::int64_t>(earned_);
    if (static_cast<float>(whole) < duration_ / kMostReports) return;
    ZORInsAction::AddDuration(whole);
    earned_ -= static_cast<float>(whole);
  }

 private:
  // A report hands over at least 1/kMostReports of the duration.
  static constexpr float kMostReports = 100;

  float duration_;
  float earned_ = 0;
};

}  // namespace kts
