#include "engine/actions/catalogue.h"

#include "engine/schema/families/declarations.h"
#include "engine/schema/families/generate_action.h"
#include "engine/schema/modules/check_compatibility.h"
#include "engine/schema/modules/database_install.h"
#include "engine/schema/modules/set_variable_schema.h"
#include "engine/schema/query_tool/execute_action.h"

namespace {

using enum ActionClass::Elevation;

constexpr ActionClass kClasses[] = {
    {.tag = "ZtCheckCompatibilityAction",
     .type = ActionType::kZtCheckCompatibility,
     .module = ResultModule{97},
     .make = MakeAction<ZORInsActionZtCheckCompatibility>,
     .default_duration = 1000,
     .default_disk_space = 650},
    {.tag = "ZtDBInstallAction",
     .type = ActionType::kZtDBInstall,
     .module = ResultModule{98},
     .make = MakeAction<ZORInsActionZtDBInstall>,
     .elevation = kNever,
     .default_duration = 1000,
     .default_disk_space = 1024},
    {.tag = "ZtDeclareCmds",
     .type = ActionType::kZtDeclareCmds,
     .module = ResultModule{99},
     .make = MakeAction<ZORInsActionZtDeclareCmds>,
     .declaration_only = true},
    {.tag = "ZtDeclareFamily",
     .type = ActionType::kZtDeclareFamily,
     .module = ResultModule{100},
     .make = MakeAction<ZORInsActionZtDeclareFamily>,
     .declaration_only = true},
    {.tag = "ZtExecuteKts",
     .type = ActionType::kZtExecuteKts,
     .module = ResultModule{101},
     .make = MakeAction<ZORInsActionZtExecuteKts>,
     .default_duration = 1000},
    {.tag = "ZtGenerateScriptFromFamilies",
     .type = ActionType::kZtGenerateScriptFromFamilies,
     .module = ResultModule{102},
     .make = MakeAction<ZORInsActionZtGenerateScriptFromFamilies>,
     .elevation = kNever,
     .default_duration = 10000,
     .default_disk_space = 12000,
     // A script of the interrupted run would stop at its checks of what the database now holds.
     .rerun_on_resume = true},
    {.tag = "ZtSetVariableSchemaAction",
     .type = ActionType::kZtSetVariableSchema,
     .module = ResultModule{103},
     .make = MakeAction<ZORInsActionZtSetVariableSchema>,
     .rerun_on_resume = true},
};

}  // namespace

std::span<const ActionClass> SchemaActionClasses() { return kClasses; }
