#include "engine/actions/catalogue.h"

#include <string_view>

#include "engine/actions/return_code_rule.h"
#include "engine/core/flag_text.h"
#include "engine/schema/families/declarations.h"
#include "engine/schema/families/generate_action.h"
#include "engine/schema/modules/check_compatibility.h"
#include "engine/schema/modules/database_install.h"
#include "engine/schema/modules/set_variable_schema.h"
#include "engine/schema/query_tool/execute_action.h"

namespace {

using enum ActionClass::Elevation;

constexpr std::string_view kCheckCompatibilityAttributes[] = {
    "moduleName", "versionDir", "modulesIni", "updateSTAGINGVariable"};
constexpr ChildElementClass kCheckCompatibilityChildren[] = {kReturnCodeChild};
constexpr std::string_view kDBInstallAttributes[] = {"moduleName", "versionDir", "modulesIni",
                                                     "executeScriptBoolVar"};
constexpr ChildElementClass kDBInstallChildren[] = {kReturnCodeChild};
constexpr std::string_view kDeclareCmdsAttributes[] = {"name", "targetId",    "where",
                                                       "rank", "transaction", "promoteUser"};
// Only "false" changes what the engine does; any other word reads as "true".
constexpr AttributeValues kDeclareCmdsValues[] = {{"transaction", kFlagWords}};
constexpr std::string_view kNameAttributes[] = {"name"};
constexpr ChildElementClass kDeclareCmdsChildren[] = {
    {.tag = "Cmd", .attributes = kNameAttributes}};
constexpr std::string_view kDeclareFamilyAttributes[] = {"name", "targetId"};
constexpr std::string_view kExecuteKtsAttributes[] = {"output", "checkFile", "options"};
constexpr std::string_view kContextAttributes[] = {"user", "pwd", "vault"};
constexpr std::string_view kKtsSetenvAttributes[] = {"key", "value", "typeEnv"};
constexpr std::string_view kCommandAttributes[] = {"cmd"};
constexpr std::string_view kRunAttributes[] = {"file"};
constexpr ChildElementClass kKtsSetenvChild{.tag = "ktssetenv", .attributes = kKtsSetenvAttributes};
constexpr ChildElementClass kExecuteKtsChildren[] = {
    {.tag = "context", .attributes = kContextAttributes},
    kKtsSetenvChild,
    {.tag = "command", .attributes = kCommandAttributes},
    {.tag = "run", .attributes = kRunAttributes},
    kReturnCodeChild};
constexpr std::string_view kGenerateScriptFromFamiliesAttributes[] = {"tclFilename"};
constexpr std::string_view kReplaceAttributes[] = {"replaced", "replacing"};
constexpr ChildElementClass kGenerateScriptFromFamiliesChildren[] = {
    {.tag = "replace", .attributes = kReplaceAttributes}, kKtsSetenvChild};
constexpr std::string_view kSetVariableSchemaAttributes[] = {"variableName", "file"};
constexpr std::string_view kSetVariableSchemaVariables[] = {"variableName"};

constexpr ActionClass kClasses[] = {
    {.tag = "ZtCheckCompatibilityAction",
     .type = ActionType::kZtCheckCompatibility,
     .module = ResultModule{97},
     .make = MakeAction<ZORInsActionZtCheckCompatibility>,
     .default_duration = 1000,
     .default_disk_space = 650,
     .attributes = kCheckCompatibilityAttributes,
     .children = kCheckCompatibilityChildren},
    {.tag = "ZtDBInstallAction",
     .type = ActionType::kZtDBInstall,
     .module = ResultModule{98},
     .make = MakeAction<ZORInsActionZtDBInstall>,
     .elevation = kNever,
     .default_duration = 1000,
     .default_disk_space = 1024,
     .attributes = kDBInstallAttributes,
     .children = kDBInstallChildren},
    {.tag = "ZtDeclareCmds",
     .type = ActionType::kZtDeclareCmds,
     .module = ResultModule{99},
     .make = MakeAction<ZORInsActionZtDeclareCmds>,
     .declaration_only = true,
     .attributes = kDeclareCmdsAttributes,
     .values = kDeclareCmdsValues,
     .children = kDeclareCmdsChildren},
    {.tag = "ZtDeclareFamily",
     .type = ActionType::kZtDeclareFamily,
     .module = ResultModule{100},
     .make = MakeAction<ZORInsActionZtDeclareFamily>,
     .declaration_only = true,
     .attributes = kDeclareFamilyAttributes},
    {.tag = "ZtExecuteKts",
     .type = ActionType::kZtExecuteKts,
     .module = ResultModule{101},
     .make = MakeAction<ZORInsActionZtExecuteKts>,
     .default_duration = 1000,
     .attributes = kExecuteKtsAttributes,
     .children = kExecuteKtsChildren},
    {.tag = "ZtGenerateScriptFromFamilies",
     .type = ActionType::kZtGenerateScriptFromFamilies,
     .module = ResultModule{102},
     .make = MakeAction<ZORInsActionZtGenerateScriptFromFamilies>,
     .elevation = kNever,
     .default_duration = 10000,
     .default_disk_space = 12000,
     // A script of the interrupted run would stop at its checks of what the database now holds.
     .rerun_on_resume = true,
     .attributes = kGenerateScriptFromFamiliesAttributes,
     .children = kGenerateScriptFromFamiliesChildren},
    {.tag = "ZtSetVariableSchemaAction",
     .type = ActionType::kZtSetVariableSchema,
     .module = ResultModule{103},
     .make = MakeAction<ZORInsActionZtSetVariableSchema>,
     .rerun_on_resume = true,
     .attributes = kSetVariableSchemaAttributes,
     .variables = kSetVariableSchemaVariables},
};

}  // namespace

std::span<const ActionClass> SchemaActionClasses() { return kClasses; }
