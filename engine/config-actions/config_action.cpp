#include "engine/config-actions/config_action.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/actions/files/action_results.h"
#include "engine/actions/files/change_backup.h"
#include "engine/actions/files/record_folders.h"
#include "engine/actions/files/target_folders.h"
#include "engine/core/process/output_rules.h"
#include "engine/core/sqlite.h"
#include "engine/media/state/db.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/trust.h"
#include "setupbase/io/whole_file.h"

namespace {

constexpr char kTargetVariables[] =
    "SELECT DISTINCT ifnull(TargetDir.variable, 'TARGET_PATH') FROM Files"
    " LEFT JOIN TargetDir ON Files.targetid = TargetDir.targetid";
constexpr char kShippedMode[] =
    "SELECT mode FROM Files LEFT JOIN TargetDir ON Files.targetid = TargetDir.targetid"
    " WHERE dest = ?1 AND ifnull(TargetDir.variable, 'TARGET_PATH') = ?2";

// The records of the level note `mode` for the file at `path` where it is one of the media's.
void NoteModeOfMediaFile(const ZORInsAction& action, const std::string& path, unsigned mode) {
  ZORInsDB* const state = ZORInsDB::GetInstance();
  if (state == nullptr) return;
  ZORInsSQLiteStatement variables;
  if (!variables.Prepare(kTargetVariables, action.GetMediaDB())) return;
  try {
    while (variables.Step()) {
      const std::string variable = variables.GetText(0);
      const std::optional<std::string> dest = ZORInsIO::NameInside(
          ZORInsIO::Path{action.ExpandVariable(variable).value}, ZORInsIO::Path{path});
      if (!dest) continue;
      ZORInsSQLiteStatement shipped;
      if (!shipped.Prepare(kShippedMode, action.GetMediaDB())) return;
      shipped.BindText(1, *dest);
      shipped.BindText(2, variable);
      if (!shipped.Step()) continue;
      const unsigned given = ZORInsIO::ToPermissionBits(shipped.GetInt(0));
      if (given != mode) state->NoteGivenMode(variable, *dest, {.mode = mode, .shipped = given});
      return;
    }
  } catch (const std::exception&) {
    // A variable that does not expand holds none of the files; a list that cannot be read leaves
    // the check to tell the mode.
  }
}

// The writer clears its working names before it writes, and a file of the media there would go.
void RefuseAnothersAtWorkingName(const ZORInsAction& action, const std::string& working,
                                 const std::string& shown, const std::string& edited) {
  if (!action_results::IsAnothersAtWorkingName(action, working)) return;
  throw std::runtime_error{"\"" + shown +
                           "\" is not the working copy that this action makes of \"" + edited +
                           "\", and would be removed: rename or move it, or the file that "
                           "the action edits"};
}

}  // namespace

std::string ConfigAction::ExpandValue(const std::string& attribute) const {
  return ExpandAttribute(attribute).value;
}

std::string DescribeFailedRead(const std::string& file, const char* call) {
  const std::string reason = ZORInsSys::GetErrnoMessage(errno);
  return "Failed to read " + file + " (" + call + ": " + reason + ")";
}

SensitiveText ConfigAction::ExpandPath(const std::string& attribute) const {
  const SensitiveText text = ExpandAttribute(attribute);
  return {ZORInsIO::Path::CleanPath(text.value), ZORInsIO::Path::CleanPath(text.for_log)};
}

SensitiveText ConfigAction::ExpandPathToWrite(const std::string& attribute) const {
  const SensitiveText expanded = ExpandPath(attribute);
  const RecordFolders records{*this};
  const SensitiveText path{records.InTarget(expanded.value), records.InTarget(expanded.for_log)};
  if (const auto refusal = records.RefuseChange(path.value, path.for_log)) {
    throw std::runtime_error{*refusal};
  }
  const std::string variable = LeadingFolderVariable(*this, GetAttribute(attribute));
  if (std::string refusal = RefuseUntrustedFolderOf(*this, variable); !refusal.empty()) {
    throw ZORInsRefusal{std::move(refusal)};
  }
  return path;
}

SensitiveText ConfigAction::ExpandFileToEdit(const std::string& attribute) const {
  SensitiveText path = ExpandPathToWrite(attribute);
  if (const char* kind = SpecialKindAt(path.value)) {
    throw ZORInsRefusal{"\"" + path.for_log + "\" " + NotEdited(kind)};
  }
  return path;
}

const char* ConfigAction::SpecialKindAt(const std::string& path) {
  const ZORInsIO::FileDescriptor entry = ZORInsIO::OpenEntry(ZORInsIO::ResolveParent(path), O_PATH);
  struct stat status;
  if (!entry || fstat(entry.Get(), &status) != 0) return nullptr;
  return ZORInsIO::DescribeSpecialKind(status.st_mode);
}

std::string ConfigAction::NotEdited(const char* kind) {
  return std::string{"is "} + kind + ", and only a regular file is edited.";
}

ResultCode ConfigAction::SetVariable(const std::string& name, const std::string& value, bool fix,
                                     unsigned error_number) {
  if (name.empty()) return Fail(DescribeUnnamedVariable("set"), error_number);
  if (ModifyVariable(name, value, fix)) return Success();
  return Fail("Variable " + name + " does not exist.", error_number);
}

ResultCode ConfigAction::SetNamedVariable(const std::string& value) {
  return SetVariable(GetAttribute("name"), value, GetAttribute("setType") == "fixed");
}

ResultCode ConfigAction::ConcludeWith(std::shared_ptr<XML::Element> rule, unsigned number) {
  const Severity severity = ZORInsProcessOutputRules::GetSeverity(*rule);
  if (severity != Severity::kSuccess) ReportFailure();
  SetReturnCodeElement(std::move(rule));
  return GetModule().Code(severity, number);
}

bool ConfigAction::KeepForRollback(const SensitiveText& path,
                                   const std::string& working_file) const {
  if (!SaveBeforeChange(*this, path.value, path.for_log)) return false;
  if (working_file.empty()) {
    action_results::NoteWriting(*this, path.value);
    return true;
  }
  const std::string suffix = working_file.substr(std::min(path.value.size(), working_file.size()));
  // The working file is itself written under another name first, which a kill may leave.
  const std::string staged = ZORInsIO::ReplacementName(working_file);
  const std::string staged_path = (ZORInsIO::Path{working_file}.GetParent() + staged).GetPath();
  const std::string staged_shown = (ZORInsIO::Path{path.for_log}.GetParent() + staged).GetPath();
  RefuseAnothersAtWorkingName(*this, working_file, path.for_log + suffix, path.for_log);
  RefuseAnothersAtWorkingName(*this, staged_path, staged_shown, path.for_log);
  NoteBeforeMaking(*this, working_file, path.for_log + suffix, /*is_folder=*/false);
  NoteBeforeMaking(*this, staged_path, staged_shown, /*is_folder=*/false);
  action_results::NoteWriting(*this, path.value, {working_file, staged_path});
  return true;
}

bool ConfigAction::HoldsPassword(std::initializer_list<SensitiveText> written) {
  return std::ranges::any_of(written, &SensitiveText::HoldsPassword);
}

mode_t ConfigAction::ModeOfNewFile(bool holds_password) {
  // Under the umask, but never one that lets others change what root reads back.
  return holds_password ? ZORInsIO::kPrivateMode : DEFFILEMODE & ~(S_IWGRP | S_IWOTH);
}

void ConfigAction::CloseToOthers(const SensitiveText& path) const {
  const ZORInsIO::Resolved at = ZORInsIO::ResolveParent(path.value);
  const ZORInsIO::FileDescriptor file = ZORInsIO::OpenEntry(at, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  struct stat status;
  if (!file || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  // The writer refuses such a file, which must then keep its mode too: a hard link may stand for a
  // file of root's elsewhere.
  if (std::string why = at.WhyNotToChange(status); !why.empty()) {
    ZORInsIO::RefuseUntrusted(path.for_log, why);
  }
  // Root would hand her the password in a file that she may read and open to anyone.
  if (ZORInsIO::GuardsPaths() && status.st_uid != 0) {
    throw ZORInsRefusal{"\"" + path.for_log + "\" belongs to " +
                        ZORInsIO::DescribeUser(status.st_uid) +
                        " and would receive a password. Set " + ZORInsIO::kAllowUntrustedSwitch +
                        "=1 to allow it."};
  }
  const mode_t shut = S_IRWXO | (status.st_gid == getegid() ? S_IRWXG : 0);
  const mode_t mode = status.st_mode & ALLPERMS & ~shut;
  if (mode == (status.st_mode & ALLPERMS) || fchmod(file.Get(), mode) == 0) {
    NoteModeOfMediaFile(*this, path.value, mode);
  } else if (errno == EPERM) {
    // Another user's file, which a run of an ordinary user may write: its owner chose the mode.
    ProgressAddInfo(path.for_log +
                    " stays open to other users, who may read the password "
                    "written into it: only its owner may change its mode.");
  } else {
    throw std::runtime_error{"Cannot close " + path.for_log +
                             " to other users, who could read "
                             "the password written into it (chmod: " +
                             ZORInsSys::GetErrnoMessage(errno) + ")"};
  }
}
