#include "engine/config-actions/config_action.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/actions/files/change_backup.h"
#include "engine/actions/files/record_folders.h"
#include "engine/core/process/output_rules.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/path.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"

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
  return path;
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
  if (working_file.empty()) return true;
  const std::string suffix = working_file.substr(std::min(path.value.size(), working_file.size()));
  NoteBeforeMaking(*this, working_file, path.for_log + suffix, /*is_folder=*/false);
  // The working file is itself written under another name first, which a kill may leave.
  const std::string staged = ZORInsIO::ReplacementName(working_file);
  NoteBeforeMaking(*this, (ZORInsIO::Path{working_file}.GetParent() + staged).GetPath(),
                   (ZORInsIO::Path{path.for_log}.GetParent() + staged).GetPath(),
                   /*is_folder=*/false);
  return true;
}

mode_t ConfigAction::ModeOfNewFile(std::initializer_list<SensitiveText> written) {
  return ModeOfNewFile(std::ranges::any_of(written, &SensitiveText::HoldsPassword));
}

mode_t ConfigAction::ModeOfNewFile(bool holds_password) {
  // Under the umask, but never one that lets others change what root reads back.
  return holds_password ? ZORInsIO::kPrivateMode : DEFFILEMODE & ~(S_IWGRP | S_IWOTH);
}
