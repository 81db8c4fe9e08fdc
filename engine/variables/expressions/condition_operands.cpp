#include "engine/variables/expressions/condition_operands.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "engine/actions/action.h"
#include "engine/media/description/media.h"
#include "engine/media/records/install_data.h"
#include "engine/media/state/db.h"
#include "engine/variables/base_boolean.h"
#include "engine/variables/base_string.h"
#include "engine/variables/expressions/expander.h"
#include "engine/variables/types/check_boxes.h"
#include "engine/vocabulary/condition_parser.h"
#include "engine/vocabulary/feature_name.h"
#include "setupbase/io/environment.h"

namespace {

// Reads operands on behalf of one feature.
class OperandReader {
 public:
  OperandReader(const std::string& feature, const ZORInsMedia& media)
      : feature_(feature), media_(media) {}

  ConditionValue Value(const std::string& reference) const {
    const auto [variable, item] = FindVariable(reference);
    if (!variable || !variable->IsFixed()) return Truth::kUndecided;

    using enum ZORInsVariable::Kind;
    const ZORInsVariable::Kind kind = variable->GetKind();
    if (kind == kBoolean) {
      return ToTruth(static_cast<const ZORInsVariableBaseBoolean&>(*variable).GetValue());
    }
    if (kind == kText) return Expand(*variable);
    if (kind == kGroup && !item.empty()) {
      return ToTruth(static_cast<const ZORInsVariableBaseGroup&>(*variable).IsItemSelected(item));
    }
    FailForType("Cannot get the value of", *variable);
  }

  ConditionValue RawValue(const std::string& reference) const {
    const auto variable = FindVariable(reference).variable;
    if (!variable || !variable->IsFixed()) return Truth::kUndecided;
    if (variable->GetKind() != ZORInsVariable::Kind::kText) {
      FailForType("Cannot use RAW: with", *variable);
    }
    return RawValueOf(*variable);
  }

  Truth IsFixed(const std::string& reference) const {
    const auto [variable, item] = FindVariable(reference);
    if (!variable) return Truth::kUndecided;
    if (variable->GetType() == ZORInsVariable::Type::CheckBoxes && !item.empty()) {
      return ToTruth(static_cast<const ZORInsVariableCheckBoxes&>(*variable).IsItemFixed(item));
    }
    return ToTruth(variable->IsFixed());
  }

  // For an action that does not run in this install mode, the records answer.
  Truth IsDone(const std::string& reference) const {
    const auto action = FindReferencedAction(reference);
    if (!action) return Truth::kUndecided;
    const ZORInsDB& state = ZORInsDB::Require(kConditionModule, /*site=*/1);
    if (action->GetPhase(state.GetInstallMode(), kLastPass) != Phase::kNever) {
      return ToTruth(action->GetDoneFlag(RunKind::kExecute));
    }
    return ToTruth(
        state.GetInstallData().HasExecutedAction(action->GetFeatureName(), action->GetId()));
  }

  Truth IsDoneNow(const std::string& reference) const {
    const auto action = FindReferencedAction(reference);
    return action ? ToTruth(action->GetDoneFlag(RunKind::kExecute)) : Truth::kUndecided;
  }

 private:
  struct VariableAndItem {
    std::shared_ptr<ZORInsVariable> variable;
    std::string item;
  };

  [[noreturn]] static void FailForType(const std::string& what, const ZORInsVariable& variable) {
    throw std::runtime_error(what + " a variable of type " +
                             ZORInsVariable::TypeToString(variable.GetType()) + ".");
  }

  static std::string RawValueOf(const ZORInsVariable& text_variable) {
    return static_cast<const ZORInsVariableBaseString&>(text_variable).GetRawValue();
  }

  VariableAndItem FindVariable(const std::string& reference) const {
    const auto [name, item] = ZORInsVariable::SplitItemReference(reference);
    return {media_.GetVariable(name, feature_), item};
  }

  // "id", "id:leaf" for a feature of the same family, or "id:group\subgroup\leaf".
  std::shared_ptr<ZORInsAction> FindReferencedAction(const std::string& reference) const {
    const std::size_t colon = reference.find(':');
    if (colon == std::string::npos) return media_.FindAction(reference, feature_);
    std::string owner = reference.substr(colon + 1);
    if (owner.find('\\') == std::string::npos) owner = ZORInsFeatureNamePrefix(feature_) + owner;
    return media_.FindAction(reference.substr(0, colon), owner);
  }

  // A value may refer to a variable that is not fixed yet; it is undecided until then. The reason
  // is queued, but not for a password, whose pieces it may quote.
  ConditionValue Expand(const ZORInsVariable& text_variable) const {
    const std::string value = RawValueOf(text_variable);
    try {
      if (!text_variable.IsPassword()) {
        return media_.ExpandExpression(value, feature_, Passwords::kShown);
      }
      return ZORInsStringExpander::Expand(ZORInsExpandOptions{.show_passwords = true}, value,
                                          feature_, media_);
    } catch (const std::exception&) {
      return Truth::kUndecided;
    }
  }

  const std::string& feature_;
  const ZORInsMedia& media_;
};

}  // namespace

ConditionValue ReadOperand(const ZORInsConditionToken& operand, const std::string& feature,
                           const ZORInsMedia& media) {
  const OperandReader reader{feature, media};
  switch (operand.kind) {
    using enum ZORInsConditionToken::Kind;
    case kLiteral:
      return operand.text;
    case kEnvironment:
      return ZORInsEnv::GetEnv(operand.text);
    case kVariable:
      return reader.Value(operand.text);
    case kRaw:
      return reader.RawValue(operand.text);
    case kFixed:
      return reader.IsFixed(operand.text);
    case kDone:
      return reader.IsDone(operand.text);
    case kDoneNow:
      return reader.IsDoneNow(operand.text);
    default:
      throw std::runtime_error("Unknown token. Failed to evaluate the expression.");
  }
}
