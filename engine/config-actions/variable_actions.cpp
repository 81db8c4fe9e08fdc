#include "engine/config-actions/variable_actions.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/core/flag_text.h"
#include "engine/core/logs/loggers.h"
#include "setupbase/io/file_system.h"
#include "setupbase/text/streams.h"

ResultCode ZORInsActionAddVariableInGroup::DoExecute() {
  const std::string group = GetAttribute("group");
  const SensitiveText file = ExpandPath("inputFile");
  if (file.value.empty()) {
    return Fail(NameInMessages() + " names no file of items: its attribute inputFile is empty.",
                kFileNotFound);
  }
  if (!ZORInsIO::Exists(file.value)) {
    return Fail("File " + file.for_log + " doesn't exist.", kFileNotFound);
  }
  const char* call = "open";
  auto items = ZORInsIO::ReadLines(file.value, &call);
  if (!items) return Fail(DescribeFailedRead(file.for_log, call), kFileNotFound);
  std::erase(*items, "");
  try {
    AddItemsToGroupVariable(group, *items);
  } catch (const VariableNotFound&) {
    if (group.empty()) return Fail(DescribeUnnamedVariable("add items to", "group"));
    return Fail("Group variable " + group + " could not be found.");
  } catch (const VariableWrongDataType&) {
    return Fail("Variable " + group + " is not a group.");
  }
  return Success();
}

ResultCode VariableFlagAction::SetHidden(bool hidden) {
  const std::string name = GetAttribute("name");
  if (name.empty())
    return Fail(DescribeUnnamedVariable(hidden ? "hide" : "show"), kUnknownVariable);
  if (HideVariable(name, hidden)) return Success();
  return Fail("Variable " + name + " does not exist", kUnknownVariable);
}

ReconfigurationAction::ReconfigurationAction(ActionDeclaration declaration)
    : VariableFlagAction{std::move(declaration)} {
  SetWhenFirstInstall(Phase::kNever);
  SetWhenAdditional(Phase::kNever);
  SetWhenUpgrade(Phase::kNever);
  SetWhenDelete(Phase::kNever);
}

ResultCode ReconfigurationAction::SetReconfigurable(bool reconfigurable) {
  const std::string name = GetAttribute("name");
  if (name.empty()) {
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors,
                           DescribeUnnamedVariable(reconfigurable ? "make reconfigurable"
                                                                  : "keep from reconfiguration") +
                               " It has no effect.");
    return Success();
  }
  if (!ReconfigureVariable(name, reconfigurable)) {
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors,
                           std::string{"Reconfigure variable ("} + FlagText(reconfigurable) +
                               "): " + name +
                               " won't have any effect. Variable doesn't exist in the media.");
  }
  return Success();
}
