// The "condition" attribute of features, actions and settings.
//
//   FIXED:TARGET_PATH AND (Products.Server OR ! ENV:MODE == "test")
//
// From loosest to tightest the operators are OR, AND, !, == and !=. An operand that names a missing
// or unfixed variable is undecided, and a condition that stays undecided is false.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ZORInsMedia;
struct ZORInsConditionToken;
enum class Truth;

// Parsed once and cheap to copy. A failure queues its reason and throws ZORInsError::Exception.
class ZORInsCondition {
 public:
  // The empty condition, which is always true.
  ZORInsCondition() = default;
  // Names in `expression` are resolved from `feature`.
  ZORInsCondition(std::string expression, std::string feature);

  // Reads the variables, the actions and the environment as they are now.
  bool Evaluate(const ZORInsMedia& media) const;
  // True unless the condition is false: an undecided one may still come true once the variables
  // that it reads are fixed.
  bool MayHold(const ZORInsMedia& media) const;

  const std::string& GetExpression() const { return expression_; }

 private:
  Truth EvaluateTruth(const ZORInsMedia& media) const;

  std::string expression_;
  std::string feature_;
  std::shared_ptr<const std::vector<ZORInsConditionToken>> postfix_;
};
