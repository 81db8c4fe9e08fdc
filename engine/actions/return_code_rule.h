// What an action that launches a program or asks a question reads of its ReturnCode children.
#pragma once

#include <string_view>

#include "engine/actions/catalogue.h"
#include "engine/core/process/output_rules.h"
#include "engine/core/ui/modal_dialog.h"

namespace return_code_rule {

inline constexpr std::string_view kParamAttributes[] = {"value"};
inline constexpr std::string_view kButtonAttributes[] = {"action"};
inline constexpr AttributeValues kButtonValues[] = {{"action", ZORInsModalDialogXML::kButtonWords}};
inline constexpr ChildElementClass kChildren[] = {
    {.tag = "Param", .attributes = kParamAttributes},
    {.tag = "Button", .attributes = kButtonAttributes, .values = kButtonValues}};

inline constexpr std::string_view kAttributes[] = {
    "eq", "neq", "sup", "inf", "stdout", "stderr", "type", "msgKey", "askForPath"};
inline constexpr AttributeValues kValues[] = {{"eq"},
                                              {"neq"},
                                              {"sup"},
                                              {"inf"},
                                              {"stdout", ZORInsProcessOutputRules::kOutputTests},
                                              {"stderr", ZORInsProcessOutputRules::kOutputTests},
                                              {"type", ZORInsProcessOutputRules::kSeverityWords},
                                              {"askForPath", kFlagWords}};

}  // namespace return_code_rule

inline constexpr ChildElementClass kReturnCodeChild{.tag = "ReturnCode",
                                                    .attributes = return_code_rule::kAttributes,
                                                    .values = return_code_rule::kValues,
                                                    .children = return_code_rule::kChildren};
