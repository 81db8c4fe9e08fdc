#include "engine/actions/catalogue.h"

#include "engine/actions/files/check_file.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/files/folder_actions.h"
#include "engine/actions/files/remove_files.h"

namespace {

using enum ActionClass::Elevation;

constexpr ActionClass kClasses[] = {
    {.tag = "FileAction",
     .type = ActionType::kFile,
     .module = ResultModule{90},
     .make = MakeAction<ZORInsActionFile>,
     .error_keys = ZORInsActionFile::kErrorKeys,
     .elevation = kAlways,
     .rerun_on_resume = true},
    {.tag = "CheckFileAction",
     .type = ActionType::kCheckFile,
     .module = ResultModule{82},
     .make = MakeAction<ZORInsActionCheckFile>,
     .error_keys = ZORInsActionCheckFile::kErrorKeys},
    {.tag = "CopyDirAction",
     .type = ActionType::kCopyDir,
     .module = ResultModule{84},
     .make = MakeAction<ZORInsActionCopyDir>,
     .error_keys = ZORInsActionCopyDir::kErrorKeys},
    {.tag = "CreateDirAction",
     .type = ActionType::kCreateDir,
     .module = ResultModule{85},
     .make = MakeAction<ZORInsActionCreateDir>,
     .error_keys = ZORInsActionCreateDir::kErrorKeys,
     .elevation = kAlways},
    {.tag = "DeleteFileAction",
     .type = ActionType::kDeleteFile,
     .module = ResultModule{87},
     .make = MakeAction<ZORInsActionDeleteFile>,
     .error_keys = ZORInsActionDeleteFile::kErrorKeys,
     .elevation = kAlways},
    {.tag = "RemoveFilesAction",
     .type = ActionType::kRemoveFiles,
     .module = ResultModule{112},
     .make = MakeAction<ZORInsActionRemoveFiles>,
     .elevation = kAlways,
     .default_duration = 100},
};

}  // namespace

std::span<const ActionClass> FileActionClasses() { return kClasses; }
