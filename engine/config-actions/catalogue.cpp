#include "engine/actions/catalogue.h"

#include <string_view>

#include "engine/actions/return_code_rule.h"
#include "engine/config-actions/launch_app.h"
#include "engine/config-actions/launch_media.h"
#include "engine/config-actions/management/software_management.h"
#include "engine/config-actions/popup.h"
#include "engine/config-actions/preconditions.h"
#include "engine/config-actions/setenv_script.h"
#include "engine/config-actions/setting_files.h"
#include "engine/config-actions/text_files.h"
#include "engine/config-actions/variable_actions.h"

namespace {

using enum ActionClass::Elevation;

// What names the variable that the action sets, shows or offers.
constexpr std::string_view kNameRequired[] = {"name"};
constexpr std::string_view kNameVariables[] = {"name"};
constexpr std::string_view kGroupVariables[] = {"group"};
constexpr AttributeValues kSetTypeValues[] = {{"setType", kSetTypeWords}};
constexpr std::string_view kLaunchAppVariables[] = {"outputVar", "varBool"};
// The file that the action reads or writes: without it, the action fails on the target folder.
constexpr std::string_view kFileRequired[] = {"file"};
// A property or a variable of the script is found or written by its key.
constexpr std::string_view kFileAndKeyRequired[] = {"file", "key"};
constexpr std::string_view kFileKeyAndNameRequired[] = {"file", "key", "name"};
constexpr std::string_view kAddVariableInGroupRequired[] = {"group", "inputFile"};
constexpr std::string_view kIniFileWriteRequired[] = {"shFile", "key"};
constexpr std::string_view kAddVariableInGroupAttributes[] = {"group", "inputFile"};
constexpr std::string_view kDoNotReconfigVariableAttributes[] = {"name"};
constexpr std::string_view kDoNotShowVariableAttributes[] = {"name"};
constexpr std::string_view kIniFileWriteAttributes[] = {"shFile", "iniFile", "shMode", "section",
                                                        "key",    "value",   "where",  "isPath"};
constexpr std::string_view kJavaPropertiesFileReadAttributes[] = {"file", "key", "name", "setType"};
constexpr std::string_view kJavaPropertiesFileWriteAttributes[] = {"file", "key", "value", "where",
                                                                   "isPath"};
constexpr std::string_view kLaunchAppAttributes[] = {
    "exe",    "arguments", "forceOSBitMode",   "wait",    "useInstallerEnvironment",
    "output", "outputVar", "outputVarSetType", "varBool", "rcRef"};
constexpr std::string_view kLaunchAppRequired[] = {"exe", "forceOSBitMode"};
constexpr AttributeValues kLaunchAppValues[] = {
    {"forceOSBitMode", ZORInsActionLaunchApp::kBitModes},
    {"wait", kFlagWords},
    {"useInstallerEnvironment", kFlagWords},
    {"outputVarSetType", kSetTypeWords},
    {"rcRef"}};
constexpr std::string_view kSetenvAttributes[] = {"key", "value"};
constexpr std::string_view kSetenvRequired[] = {"key"};
constexpr std::string_view kFileWritten[] = {"file"};
constexpr std::string_view kShFileWritten[] = {"shFile"};
constexpr std::string_view kOutputWritten[] = {"output"};
constexpr ChildElementClass kLaunchAppChildren[] = {
    {.tag = "setenv", .attributes = kSetenvAttributes, .required = kSetenvRequired},
    kReturnCodeChild};
constexpr std::string_view kLaunchMediaAttributes[] = {"relativePath", "volume", "args",
                                                       "noInstaller", "description"};
constexpr std::string_view kLockAttributes[] = {"lockId", "value"};
constexpr ChildElementClass kPopupChildren[] = {kReturnCodeChild};
constexpr std::string_view kReadVariableFromFileAttributes[] = {"file", "section", "key", "name",
                                                                "setType"};
constexpr std::string_view kReconfigVariableAttributes[] = {"name"};
constexpr std::string_view kRegInternalAttributes[] = {"type"};
constexpr std::string_view kReplaceInLinesOfFileAttributes[] = {"file", "replaced", "replacing"};
constexpr std::string_view kShowVariableAttributes[] = {"name"};
constexpr std::string_view kSoftwareMgtAttributes[] = {"type"};
constexpr AttributeValues kSoftwareMgtValues[] = {{"type", ZORInsActionSoftwareMgt::kOperations}};
constexpr std::string_view kTomEESetenvFileWriteAttributes[] = {"file", "section", "key", "value",
                                                                "isPath"};
constexpr std::string_view kTxtFileWriteAttributes[] = {"file", "append"};
constexpr AttributeValues kTxtFileWriteValues[] = {{"append", kFlagWords}};
constexpr std::string_view kTextAttributes[] = {"value"};
constexpr ChildElementClass kTxtFileWriteChildren[] = {
    {.tag = "AddLine", .attributes = kTextAttributes},
    {.tag = "Add", .attributes = kTextAttributes}};
constexpr AttributeValues kPathFlagValues[] = {{"isPath", kFlagWords}};
// "ini" writes an ini-style file; without shMode the file is a shell script.
constexpr std::string_view kShModeWords[] = {"ini"};
constexpr std::string_view kWhereWords[] = {"append", "prepend", "replace"};
constexpr AttributeValues kIniFileWriteValues[] = {
    {"isPath", kFlagWords}, {"shMode", kShModeWords}, {"where", kWhereWords}};
constexpr AttributeValues kJavaPropertiesFileWriteValues[] = {{"isPath", kFlagWords},
                                                              {"where", kWhereWords}};
constexpr AttributeValues kLaunchMediaValues[] = {{"volume"}, {"noInstaller", kFlagWords}};
// Without it, the launch is of the volume's own installer.
constexpr std::string_view kLaunchMediaRequired[] = {"relativePath"};

constexpr ActionClass kClasses[] = {
    {.tag = "AddVariableInGroupAction",
     .type = ActionType::kAddVariableInGroup,
     .module = ResultModule{81},
     .make = MakeAction<ZORInsActionAddVariableInGroup>,
     .error_keys = ZORInsActionAddVariableInGroup::kErrorKeys,
     .elevation = kNever,
     .rerun_on_resume = true,
     .attributes = kAddVariableInGroupAttributes,
     .required = kAddVariableInGroupRequired,
     .variables = kGroupVariables,
     .groups = kGroupVariables},
    {.tag = "CheckAdminAction",
     .type = ActionType::kCheckAdmin,
     .module = ResultModule{121},
     .make = MakeAction<ZORInsActionCheckAdmin>,
     .error_keys = ZORInsActionCheckAdmin::kErrorKeys},
    {.tag = "DoNotReconfigVariableAction",
     .type = ActionType::kDoNotReconfigVariable,
     .module = ResultModule{88},
     .make = MakeAction<ZORInsActionDoNotReconfigVariable>,
     .error_keys = ZORInsActionDoNotReconfigVariable::kErrorKeys,
     .elevation = kNever,
     .attributes = kDoNotReconfigVariableAttributes,
     .required = kNameRequired,
     .variables = kNameVariables},
    {.tag = "DoNotShowVariableAction",
     .type = ActionType::kDoNotShowVariable,
     .module = ResultModule{89},
     .make = MakeAction<ZORInsActionDoNotShowVariable>,
     .error_keys = ZORInsActionDoNotShowVariable::kErrorKeys,
     .elevation = kNever,
     .attributes = kDoNotShowVariableAttributes,
     .required = kNameRequired,
     .variables = kNameVariables},
    {.tag = "IniFileWriteAction",
     .type = ActionType::kIniFileWrite,
     .module = ResultModule{91},
     .make = MakeAction<ZORInsActionIniFileWrite>,
     .attributes = kIniFileWriteAttributes,
     .required = kIniFileWriteRequired,
     .values = kIniFileWriteValues,
     .written = kShFileWritten},
    {.tag = "InstallTypeCheckAction",
     .type = ActionType::kInstallTypeCheck,
     .module = ResultModule{92},
     .make = MakeAction<ZORInsActionInstallTypeCheck>,
     .error_keys = ZORInsActionInstallTypeCheck::kErrorKeys,
     .elevation = kNever},
    {.tag = "JavaPropertiesFileReadAction",
     .type = ActionType::kJavaPropertiesFileRead,
     .module = ResultModule{93},
     .make = MakeAction<ZORInsActionJavaPropertiesFileRead>,
     .error_keys = ZORInsActionJavaPropertiesFileRead::kErrorKeys,
     .attributes = kJavaPropertiesFileReadAttributes,
     .required = kFileKeyAndNameRequired,
     .values = kSetTypeValues,
     .variables = kNameVariables},
    {.tag = "JavaPropertiesFileWriteAction",
     .type = ActionType::kJavaPropertiesFileWrite,
     .module = ResultModule{94},
     .make = MakeAction<ZORInsActionJavaPropertiesFileWrite>,
     .attributes = kJavaPropertiesFileWriteAttributes,
     .required = kFileAndKeyRequired,
     .values = kJavaPropertiesFileWriteValues,
     .written = kFileWritten},
    {.tag = "LaunchAppAction",
     .type = ActionType::kLaunchApp,
     .module = ResultModule{95},
     .make = MakeAction<ZORInsActionLaunchApp>,
     .error_keys = ZORInsActionLaunchApp::kErrorKeys,
     .attributes = kLaunchAppAttributes,
     .required = kLaunchAppRequired,
     .values = kLaunchAppValues,
     .variables = kLaunchAppVariables,
     .children = kLaunchAppChildren,
     .written = kOutputWritten},
    {.tag = "LaunchMediaAction",
     .type = ActionType::kLaunchMedia,
     .module = ResultModule{120},
     .make = MakeAction<ZORInsActionLaunchMedia>,
     .error_keys = ZORInsActionLaunchMedia::kErrorKeys,
     .elevation = kAlways,
     .attributes = kLaunchMediaAttributes,
     .required = kLaunchMediaRequired,
     .values = kLaunchMediaValues},
    {.tag = "LockAction",
     .type = ActionType::kLock,
     .module = ResultModule{96},
     .make = MakeAction<ZORInsActionLock>,
     .elevation = kNever,
     .rerun_on_resume = true,
     .attributes = kLockAttributes},
    {.tag = "PopupAction",
     .type = ActionType::kPopup,
     .module = ResultModule{104},
     .make = MakeAction<ZORInsActionPopup>,
     .error_keys = ZORInsActionPopup::kErrorKeys,
     .elevation = kNever,
     .children = kPopupChildren,
     .required_child = ZORInsActionPopup::kDialogTag},
    {.tag = "ReadVariableFromFileAction",
     .type = ActionType::kReadVariableFromFile,
     .module = ResultModule{105},
     .make = MakeAction<ZORInsActionReadVariableFromFile>,
     .error_keys = ZORInsActionReadVariableFromFile::kErrorKeys,
     .attributes = kReadVariableFromFileAttributes,
     .required = kNameRequired,
     .values = kSetTypeValues,
     .variables = kNameVariables},
    {.tag = "ReconfigVariableAction",
     .type = ActionType::kReconfigVariable,
     .module = ResultModule{106},
     .make = MakeAction<ZORInsActionReconfigVariable>,
     .error_keys = ZORInsActionReconfigVariable::kErrorKeys,
     .elevation = kNever,
     .attributes = kReconfigVariableAttributes,
     .required = kNameRequired,
     .variables = kNameVariables},
    {.tag = "RegInternalAction",
     .type = ActionType::kRegInternal,
     .module = ResultModule{110},
     .make = MakeAction<ZORInsActionRegInternal>,
     .elevation = kAlways,
     .attributes = kRegInternalAttributes},
    {.tag = "ReplaceInLinesOfFileAction",
     .type = ActionType::kReplaceInLinesOfFile,
     .module = ResultModule{113},
     .make = MakeAction<ZORInsActionReplaceInLinesOfFile>,
     .attributes = kReplaceInLinesOfFileAttributes,
     .required = kFileRequired,
     .written = kFileWritten},
    {.tag = "ShowVariableAction",
     .type = ActionType::kShowVariable,
     .module = ResultModule{116},
     .make = MakeAction<ZORInsActionShowVariable>,
     .error_keys = ZORInsActionShowVariable::kErrorKeys,
     .elevation = kNever,
     .attributes = kShowVariableAttributes,
     .required = kNameRequired,
     .variables = kNameVariables},
    {.tag = "SoftwareMgtAction",
     .type = ActionType::kSoftwareMgt,
     .module = ResultModule{119},
     .make = MakeAction<ZORInsActionSoftwareMgt>,
     .default_duration = 100,
     .attributes = kSoftwareMgtAttributes,
     .values = kSoftwareMgtValues},
    {.tag = "TomEESetenvFileWriteAction",
     .type = ActionType::kTomEESetenvFileWrite,
     .module = ResultModule{117},
     .make = MakeAction<ZORInsActionTomEESetenvFileWrite>,
     .attributes = kTomEESetenvFileWriteAttributes,
     .required = kFileAndKeyRequired,
     .values = kPathFlagValues,
     .written = kFileWritten},
    {.tag = "TxtFileWriteAction",
     .type = ActionType::kTxtFileWrite,
     .module = ResultModule{118},
     .make = MakeAction<ZORInsActionTxtFileWrite>,
     .error_keys = ZORInsActionTxtFileWrite::kErrorKeys,
     .attributes = kTxtFileWriteAttributes,
     .required = kFileRequired,
     .values = kTxtFileWriteValues,
     .children = kTxtFileWriteChildren,
     .written = kFileWritten},
};

}  // namespace

std::span<const ActionClass> ConfigActionClasses() { return kClasses; }
