// Judges a finished child by the ReturnCode rules of the element that launched it.
//
//   <ReturnCode neq="0" stderr="notEmpty" type="error" msgKey="Failed">
//     <Param value="SPE_ERR"/> <Button action="retry"/>
//   </ReturnCode>
//
// The conditions are eq, neq, sup and inf (both inclusive) on the return code, and stdout and
// stderr with the tests "empty", "notEmpty" and "emptyLines". The first rule whose conditions all
// hold matches. A run that no rule matches is a success, whatever its return code.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/result_code.h"

class ZORInsProcessLauncher;
namespace XML {
class Element;
}

class ZORInsProcessOutputRules {
 public:
  // The words of a rule's "type", most severe last, and of its tests on the output.
  static constexpr std::string_view kSeverityWords[] = {"success", "warning", "error"};
  static constexpr std::string_view kOutputTests[] = {"empty", "notEmpty", "emptyLines"};

  // Expands a Param value that is no SPE_ keyword. The result is shown, so it hides passwords.
  using Expander = std::function<std::string(const std::string&)>;

  // Throws, naming the rule's attribute and value, when a condition's number is no 32-bit integer.
  static ZORInsProcessOutputRules Evaluate(const XML::Element& launch,
                                           const ZORInsProcessLauncher& launcher,
                                           const Expander& expand);

  // A copy of the matching rule with its parameters filled in; null when none matched.
  const std::shared_ptr<XML::Element>& GetMatchedElement() const { return matched_; }

  // By the "type" attribute: "success", "warning", and an error for anything else.
  static Severity GetSeverity(const XML::Element& element);

  static std::shared_ptr<XML::Element> FindMatchingRule(const ZORInsProcessLauncher& launcher,
                                                        const XML::Element& launch);
  static bool TestOutputCondition(std::string_view test, std::string_view output);

 private:
  std::shared_ptr<XML::Element> matched_;
};
