// LaunchAppAction, which runs one of the product's own programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/config-actions/config_action.h"
#include "engine/core/process/launcher.h"

// Runs `exe` with `arguments` and the variables of its setenv children. `arguments`, and what
// follows a program written between quotes in `exe`, are split into arguments as written, before
// their calls are expanded. The standard output can go
// to the file `output` and the variable `outputVar`. The exit code sets the variable `varBool` or,
// without one, is judged by the ReturnCode children; one that no rule matches is a success.
class ZORInsActionLaunchApp final : public ConfigAction {
 public:
  enum ErrorNumber { kReturnCode = 1, kCreateProcess, kUnknownVar };
  // What `forceOSBitMode` must be, although it changes nothing on this platform.
  static constexpr std::string_view kBitModes[] = {"64", "32"};
  static constexpr ActionErrorKey kErrorKeys[] = {
      {kReturnCode, "ReturnCode"}, {kCreateProcess, "CreateProcess"}, {kUnknownVar, "UnknownVar"}};

  using ConfigAction::ConfigAction;

  std::optional<PlannedStart> PlanStart() const override;

 private:
  ResultCode DoExecute() override;

  // The program that `exe` names. One written between quotes may be followed by arguments of its
  // own, which are split as written, as `arguments` is, and go into `arguments`.
  SensitiveText ExpandProgram(std::vector<SensitiveText>& arguments) const;
  // `arguments`, then those of the attribute, as one command line.
  SensitiveText ExpandArguments(std::vector<SensitiveText> arguments) const;
  void Announce(const std::string& program) const;
  // The variables of the setenv children, expanded.
  std::vector<ZORInsProcessLauncher::EnvironmentVariable> SetenvVariables() const;
  void Configure(ZORInsProcessLauncher& launcher) const;
  // `program` is the name that the log shows.
  ResultCode Judge(const ZORInsProcessLauncher& launcher, const std::string& program);
  // For a failing rule that brings no text of its own: the program, its exit code and the last
  // lines of its error output, with passwords hidden.
  void TellHowItEnded(const ZORInsProcessLauncher& launcher, const std::string& program) const;
};
