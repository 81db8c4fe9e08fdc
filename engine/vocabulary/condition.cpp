#include "engine/vocabulary/condition.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>
#include <variant>

#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "engine/variables/expressions/condition_operands.h"
#include "engine/vocabulary/condition_parser.h"

namespace {

using Kind = ZORInsConditionToken::Kind;

constexpr ResultCode kParseFailed = kConditionModule.Error(1);
constexpr ResultCode kEvaluationFailed = kConditionModule.Error(2);

constexpr char kExpectBoolean[] = "a boolean value";
constexpr char kExpectText[] = "a string literal or non-boolean variable";

// The values computed so far. An operator's `name` is for its messages.
class ValueStack {
 public:
  void Push(ConditionValue value) { values_.push_back(std::move(value)); }

  Truth PopNegation() {
    if (values_.empty()) {
      throw std::runtime_error("Incorrect number of operands. One is required for !.");
    }
    const Truth operand = As<Truth>(Pop(), "right", "!", kExpectBoolean);
    return operand == Truth::kUndecided ? operand : ToTruth(operand == Truth::kFalse);
  }

  // The lesser and the greater of the two operands.
  std::pair<Truth, Truth> PopTruths(const char* name) {
    const auto [left, right] = PopTwo(name);
    const Truth right_truth = As<Truth>(right, "right", name, kExpectBoolean);
    const Truth left_truth = As<Truth>(left, "left", name, kExpectBoolean);
    return std::minmax({left_truth, right_truth});
  }

  Truth PopComparison(const char* name, bool true_when_equal) {
    const auto [left, right] = PopTwo(name);
    const ConditionValue undecided = Truth::kUndecided;
    if (left == undecided || right == undecided) return Truth::kUndecided;
    const std::string right_text = As<std::string>(right, "right", name, kExpectText);
    const std::string left_text = As<std::string>(left, "left", name, kExpectText);
    return ToTruth((left_text == right_text) == true_when_equal);
  }

  Truth Result() const {
    if (values_.size() != 1 || !std::holds_alternative<Truth>(values_.front())) {
      throw std::runtime_error("Failed to evaluate the expression.");
    }
    return std::get<Truth>(values_.front());
  }

 private:
  template <typename Wanted>
  static Wanted As(const ConditionValue& value, const char* side, const char* name,
                   const char* expected) {
    if (const Wanted* wanted = std::get_if<Wanted>(&value)) return *wanted;
    throw std::runtime_error(std::string{"Invalid type of "} + side + "-hand side operand for " +
                             name + ". Expecting " + expected + ".");
  }

  ConditionValue Pop() {
    ConditionValue value = std::move(values_.back());
    values_.pop_back();
    return value;
  }

  std::pair<ConditionValue, ConditionValue> PopTwo(const char* name) {
    if (values_.size() < 2) {
      throw std::runtime_error(std::string{"Incorrect number of operands. Two are required for "} +
                               name + ".");
    }
    ConditionValue right = Pop();
    return {Pop(), std::move(right)};
  }

  std::vector<ConditionValue> values_;
};

// No short-circuit: a faulty operand fails even where the other one decides.
Truth EvaluatePostfix(const std::vector<ZORInsConditionToken>& postfix, const std::string& feature,
                      const ZORInsMedia& media) {
  ValueStack stack;
  for (const ZORInsConditionToken& token : postfix) {
    switch (token.kind) {
      case Kind::kOr:
        stack.Push(stack.PopTruths("OR").second);
        break;
      case Kind::kAnd:
        stack.Push(stack.PopTruths("AND").first);
        break;
      case Kind::kNot:
        stack.Push(stack.PopNegation());
        break;
      case Kind::kEqual:
        stack.Push(stack.PopComparison("==", /*true_when_equal=*/true));
        break;
      case Kind::kNotEqual:
        stack.Push(stack.PopComparison("!=", /*true_when_equal=*/false));
        break;
      default:
        stack.Push(ReadOperand(token, feature, media));
    }
  }
  return stack.Result();
}

[[noreturn]] void Fail(const std::string& what, const std::string& expression,
                       const std::exception& reason, ResultCode code) {
  ZORInsErrorQueue::Push(reason.what(), ZORInsErrorQueue::Tech);
  throw ZORInsError::Exception(what + '"' + expression + "\".", code);
}

}  // namespace

ZORInsCondition::ZORInsCondition(std::string expression, std::string feature)
    : expression_(std::move(expression)), feature_(std::move(feature)) {
  if (expression_.empty()) return;
  try {
    postfix_ = std::make_shared<std::vector<ZORInsConditionToken>>(ParseCondition(expression_));
  } catch (const std::exception& reason) {
    Fail("Failed to parse expression: ", expression_, reason, kParseFailed);
  }
}

bool ZORInsCondition::Evaluate(const ZORInsMedia& media) const {
  return EvaluateTruth(media) == Truth::kTrue;
}

bool ZORInsCondition::MayHold(const ZORInsMedia& media) const {
  return EvaluateTruth(media) != Truth::kFalse;
}

Truth ZORInsCondition::EvaluateTruth(const ZORInsMedia& media) const {
  if (!postfix_) return Truth::kTrue;
  try {
    return EvaluatePostfix(*postfix_, feature_, media);
  } catch (const std::exception& reason) {
    Fail("Failed to evaluate expression: ", expression_, reason, kEvaluationFailed);
  }
}
