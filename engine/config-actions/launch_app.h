// LaunchAppAction, which runs one of the product's own programs.
#pragma once

#include <string>

#include "engine/config-actions/config_action.h"

class ZORInsProcessLauncher;

// Runs `exe` with `arguments` and the variables of its setenv children. `arguments` is split into
// arguments as written, before its calls are expanded. The standard output can go
// to the file `output` and the variable `outputVar`. The exit code sets the variable `varBool` or,
// without one, is judged by the ReturnCode children; one that no rule matches is a success.
class ZORInsActionLaunchApp final : public ConfigAction {
 public:
  enum ErrorNumber { kReturnCode = 1, kCreateProcess, kUnknownVar };
  static constexpr ActionErrorKey kErrorKeys[] = {
      {kReturnCode, "ReturnCode"}, {kCreateProcess, "CreateProcess"}, {kUnknownVar, "UnknownVar"}};

  using ConfigAction::ConfigAction;

 private:
  ResultCode DoExecute() override;

  SensitiveText ExpandArguments() const;
  void Announce(const std::string& program) const;
  void Configure(ZORInsProcessLauncher& launcher) const;
  ResultCode Judge(const ZORInsProcessLauncher& launcher);
  // For a failing rule that brings no text of its own: the exit code and the last lines of the
  // error output, with passwords hidden.
  void TellHowItEnded(const ZORInsProcessLauncher& launcher) const;
};
