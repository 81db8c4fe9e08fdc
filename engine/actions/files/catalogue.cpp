#include "engine/actions/catalogue.h"

#include <string_view>

#include "engine/actions/files/check_file.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/files/folder_actions.h"
#include "engine/actions/files/remove_files.h"

namespace {

using enum ActionClass::Elevation;

constexpr std::string_view kFileAttributes[] = {"volume"};
constexpr std::string_view kCheckFileAttributes[] = {"path",    "type",    "check",
                                                     "varBool", "setType", "varRef"};
constexpr std::string_view kCopyDirAttributes[] = {"source", "dest", "type"};
// Without a source the action copies nothing, and without a dest it has nowhere to copy to.
constexpr std::string_view kCopyDirRequired[] = {"source", "dest"};
constexpr std::string_view kCreateDirAttributes[] = {"path", "targetDir", "name", "failIfExists",
                                                     "writeRightsFor"};
constexpr std::string_view kDeleteFileAttributes[] = {"path", "targetDir", "name", "type"};
constexpr std::string_view kDeleteFileRequired[] = {"type"};

using enum PathAttribute::Use;
constexpr PathAttribute kCopyDirPaths[] = {{"source", kRead}, {"dest", kCopiedInto}};
constexpr PathAttribute kCreateDirPaths[] = {{"path", kAdded}, {"name", kAdded, "targetDir"}};
constexpr PathAttribute kDeleteFilePaths[] = {{"path", kChanged}, {"name", kChanged, "targetDir"}};

// What a path names, where the action checks, copies or removes it.
constexpr std::string_view kPathTypes[] = {"dir", "file"};
constexpr std::string_view kTargetDirVariables[] = {"targetDir"};
constexpr std::string_view kVarBoolVariables[] = {"varBool"};
constexpr AttributeValues kFileValues[] = {{"volume"}};
constexpr AttributeValues kPathTypeValues[] = {{"type", kPathTypes}};
constexpr AttributeValues kCheckFileValues[] = {
    {"type", kPathTypes}, {"check", kPathChecks}, {"setType", kSetTypeWords}};
// Without it, the check fails every time.
constexpr std::string_view kCheckFileRequired[] = {"path"};
constexpr AttributeValues kCreateDirValues[] = {{"failIfExists", kFlagWords}};

constexpr ActionClass kClasses[] = {
    {.tag = "FileAction",
     .type = ActionType::kFile,
     .module = ResultModule{90},
     .make = MakeAction<ZORInsActionFile>,
     .error_keys = ZORInsActionFile::kErrorKeys,
     .elevation = kAlways,
     .rerun_on_resume = true,
     .attributes = kFileAttributes,
     .values = kFileValues},
    {.tag = "CheckFileAction",
     .type = ActionType::kCheckFile,
     .module = ResultModule{82},
     .make = MakeAction<ZORInsActionCheckFile>,
     .error_keys = ZORInsActionCheckFile::kErrorKeys,
     .attributes = kCheckFileAttributes,
     .required = kCheckFileRequired,
     .values = kCheckFileValues,
     .variables = kVarBoolVariables},
    {.tag = "CopyDirAction",
     .type = ActionType::kCopyDir,
     .module = ResultModule{84},
     .make = MakeAction<ZORInsActionCopyDir>,
     .error_keys = ZORInsActionCopyDir::kErrorKeys,
     .attributes = kCopyDirAttributes,
     .required = kCopyDirRequired,
     .values = kPathTypeValues,
     .paths = kCopyDirPaths},
    {.tag = "CreateDirAction",
     .type = ActionType::kCreateDir,
     .module = ResultModule{85},
     .make = MakeAction<ZORInsActionCreateDir>,
     .error_keys = ZORInsActionCreateDir::kErrorKeys,
     .elevation = kAlways,
     .attributes = kCreateDirAttributes,
     .values = kCreateDirValues,
     .variables = kTargetDirVariables,
     .paths = kCreateDirPaths},
    {.tag = "DeleteFileAction",
     .type = ActionType::kDeleteFile,
     .module = ResultModule{87},
     .make = MakeAction<ZORInsActionDeleteFile>,
     .error_keys = ZORInsActionDeleteFile::kErrorKeys,
     .elevation = kAlways,
     .attributes = kDeleteFileAttributes,
     .required = kDeleteFileRequired,
     .values = kPathTypeValues,
     .variables = kTargetDirVariables,
     .paths = kDeleteFilePaths},
    {.tag = "RemoveFilesAction",
     .type = ActionType::kRemoveFiles,
     .module = ResultModule{112},
     .make = MakeAction<ZORInsActionRemoveFiles>,
     .elevation = kAlways,
     .default_duration = 100},
};

}  // namespace

std::span<const ActionClass> FileActionClasses() { return kClasses; }
