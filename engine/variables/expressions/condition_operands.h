// What the operands of a condition read from variables, actions and the environment.
#pragma once

#include <string>
#include <variant>

class ZORInsMedia;
struct ZORInsConditionToken;

// In this order AND is the lesser of its operands and OR the greater.
enum class Truth { kFalse, kUndecided, kTrue };

constexpr Truth ToTruth(bool flag) { return flag ? Truth::kTrue : Truth::kFalse; }

using ConditionValue = std::variant<Truth, std::string>;

// Names are resolved from `feature`. Throws a std::exception for a variable of the wrong type.
ConditionValue ReadOperand(const ZORInsConditionToken& operand, const std::string& feature,
                           const ZORInsMedia& media);
