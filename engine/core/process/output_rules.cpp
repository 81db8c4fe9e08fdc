#include "engine/core/process/output_rules.h"

#include "engine/core/process/launcher.h"
#include "engine/core/xml_access.h"
#include "setupbase/xml/element.h"

namespace {

bool Matches(const XML::Element& rule, const ZORInsProcessLauncher& launcher) {
  const auto code_is = [&](const char* attribute, auto compare) {
    const std::string number = rule.GetAttributeValue(attribute);
    return number.empty() ||
           compare(launcher.GetReturnCode(), ToStrictInt(rule, attribute, number));
  };
  const auto passes = [&](const char* attribute, const std::string& output) {
    const std::string test = rule.GetAttributeValue(attribute);
    return test.empty() || ZORInsProcessOutputRules::TestOutputCondition(test, output);
  };
  return code_is("eq", std::equal_to{}) && code_is("neq", std::not_equal_to{}) &&
         code_is("sup", std::greater_equal{}) && code_is("inf", std::less_equal{}) &&
         passes("stdout", launcher.GetStdout()) && passes("stderr", launcher.GetStderr());
}

std::string FillParameter(const std::string& value, const ZORInsProcessLauncher& launcher,
                          const ZORInsProcessOutputRules::Expander& expand) {
  if (value == "SPE_RC") return std::to_string(launcher.GetReturnCode());
  if (value == "SPE_OUT") return launcher.GetStdoutForLog();
  if (value == "SPE_ERR") return launcher.GetStderrForLog();
  if (value == "SPE_FULL_PATH") return launcher.GetFullLogPath();
  if (value == "SPE_OUT_PATH") return launcher.GetOutputFile();
  if (value == "SPE_ERR_PATH") return launcher.GetErrorFile();
  return expand(value);
}

}  // namespace

ZORInsProcessOutputRules ZORInsProcessOutputRules::Evaluate(const XML::Element& launch,
                                                            const ZORInsProcessLauncher& launcher,
                                                            const Expander& expand) {
  ZORInsProcessOutputRules result;
  const std::shared_ptr<XML::Element> rule = FindMatchingRule(launcher, launch);
  if (!rule) return result;

  result.matched_ = rule->CloneElement();
  for (const auto& child : result.matched_->GetChildren()) {
    if (child->GetName() != "Param") continue;
    child->SetAttribute("value",
                        FillParameter(child->GetAttributeValue("value"), launcher, expand));
  }
  return result;
}

Severity ZORInsProcessOutputRules::GetSeverity(const XML::Element& element) {
  const std::string type = element.GetAttributeValue("type");
  if (type == kSeverityWords[0]) return Severity::kSuccess;
  return type == kSeverityWords[1] ? Severity::kWarning : Severity::kError;
}

std::shared_ptr<XML::Element> ZORInsProcessOutputRules::FindMatchingRule(
    const ZORInsProcessLauncher& launcher, const XML::Element& launch) {
  for (const auto& child : launch.GetChildren()) {
    if (child->GetName() == "ReturnCode" && Matches(*child, launcher)) return child;
  }
  return nullptr;
}

bool ZORInsProcessOutputRules::TestOutputCondition(std::string_view test, std::string_view output) {
  if (test == kOutputTests[0]) return output.empty();
  if (test == kOutputTests[1]) return !output.empty();
  return test == kOutputTests[2] && output.find_first_of("\r\n") == output.npos;
}
