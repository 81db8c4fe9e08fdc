#include "engine/config-actions/launch_app.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error_queue.h"
#include "engine/core/flag_text.h"
#include "engine/core/msg_catalog.h"
#include "engine/core/process/launcher.h"
#include "engine/core/process/output_rules.h"
#include "engine/core/xml_access.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/process_builder.h"
#include "setupbase/io/system_info.h"
#include "setupbase/xml/element.h"

namespace {

constexpr char kAnnouncementSuffix[] = ".ExecuteAppli";
constexpr std::size_t kErrorLinesTold = 10;

// The last `count` lines of `text`, less the ends of the last one.
std::string_view LastLines(std::string_view text, std::size_t count) {
  while (text.ends_with('\n') || text.ends_with('\r')) text.remove_suffix(1);
  std::size_t start = text.size();
  for (; count > 0 && start != 0; --count) {
    start = text.rfind('\n', start - 1);
    if (start == text.npos) return text;
  }
  return text.substr(start == text.size() ? start : start + 1);
}

// A bare name that one of the installer's own programs bears names that program, wherever PATH
// leads: the built-in media run them so, from the media or from an installed copy of the installer.
// One that cannot be run is still the one meant, so that the failure says why, not "not found".
std::string FindProgram(std::string program) {
  if (program.empty() || program.find(ZORInsIO::Path::SepC) != std::string::npos) return program;
  const std::string own = (ZORInsIO::Path{ZORInsSys::GetExecutableDirPath()} + program).GetPath();
  return access(own.c_str(), F_OK) == 0 ? own : program;
}

// An uninstallation that failed after it removed files is made again with the same actions; a
// program that was one of those files is gone, and asking for it would end every later try.
bool IsGoneWithTheFiles(const std::string& program, const ZORInsAction& action) {
  if (ZORInsAction::GetInstallMode() != ZORInsEnum::InstallMode::Uninstall ||
      !program.starts_with(ZORInsIO::Path::SepC) || ZORInsIO::GetTypeIfPresent(program)) {
    return false;
  }
  try {
    const std::string target = action.ExpandVariable(kTargetPathVariable).value;
    return !target.empty() && ZORInsIO::NameInside(ZORInsIO::Path{target}, ZORInsIO::Path{program});
  } catch (const std::exception&) {
    return false;
  }
}

// Turns the time that the child runs into progress, in steps of at least one percent.
class ZORInsActionLaunchAppEventHandler final : public ZORInsProcessLauncherEventHandler {
 public:
  explicit ZORInsActionLaunchAppEventHandler(std::int64_t expected) : expected_{expected} {}

  void OnTimer() override {
    constexpr std::int64_t kPercent = 100;
    if (expected_ < 1) return;
    pending_ += kTimerPeriod.count();
    if (pending_ * kPercent >= expected_) ZORInsAction::AddDuration(std::exchange(pending_, 0));
  }

 private:
  const std::int64_t expected_;  // Milliseconds.
  std::int64_t pending_ = 0;
};

}  // namespace

SensitiveText ZORInsActionLaunchApp::ExpandProgram(std::vector<SensitiveText>& arguments) const {
  if (!GetAttribute("exe").starts_with('"')) return ExpandPath("exe");
  std::vector<SensitiveText> words = ExpandArgumentList("exe");
  if (words.empty()) return {};
  arguments.assign(std::make_move_iterator(words.begin() + 1),
                   std::make_move_iterator(words.end()));
  return {ZORInsIO::Path::CleanPath(words.front().value),
          ZORInsIO::Path::CleanPath(words.front().for_log)};
}

// Quoted again, for the launcher to split.
SensitiveText ZORInsActionLaunchApp::ExpandArguments(std::vector<SensitiveText> arguments) const {
  for (SensitiveText& argument : ExpandArgumentList("arguments")) {
    arguments.push_back(std::move(argument));
  }
  SensitiveText line;
  for (const SensitiveText& argument : arguments) {
    for (auto [text, form] :
         {std::pair{&line.value, &argument.value}, std::pair{&line.for_log, &argument.for_log}}) {
      if (!text->empty()) *text += ' ';
      *text += ZORInsSys::ProcessBuilder::QuoteArgumentIfNeeded(*form);
    }
  }
  return line;
}

std::optional<ZORInsAction::PlannedStart> ZORInsActionLaunchApp::PlanStart() const {
  // A value that a later action gives is not known yet: its failure is not this run's.
  const std::size_t queued = ZORInsErrorQueue::GetSize();
  try {
    std::vector<SensitiveText> given_with_program;
    const SensitiveText path = ExpandProgram(given_with_program);
    PlannedStart start{
        .program = FindProgram(ZORInsProcessLauncher::ToPlatformExecutable(path.value)),
        .arguments = {}};
    // In the form that the launcher judges.
    for (const SensitiveText& argument : given_with_program) {
      start.arguments.push_back(argument.ForJudging());
    }
    for (const SensitiveText& argument : ExpandArgumentList("arguments")) {
      start.arguments.push_back(argument.ForJudging());
    }
    for (const auto& [name, text] : SetenvVariables()) start.arguments.push_back(text.ForJudging());
    if (start.program.empty()) return std::nullopt;
    return start;
  } catch (const std::exception&) {
    while (ZORInsErrorQueue::GetSize() > queued) ZORInsErrorQueue::Pop();
    return std::nullopt;
  }
}

ResultCode ZORInsActionLaunchApp::DoExecute() {
  std::vector<SensitiveText> given_with_program;
  const SensitiveText path = ExpandProgram(given_with_program);
  const std::string logged_program = ZORInsProcessLauncher::ToPlatformExecutable(path.for_log);
  const SensitiveText arguments = ExpandArguments(std::move(given_with_program));
  Announce(logged_program);

  // Media must state it although it changes nothing on this platform.
  if (std::ranges::find(kBitModes, GetAttribute("forceOSBitMode")) == std::end(kBitModes)) {
    ZORInsErrorQueue::Push("Failed to convert OS bit mode", ZORInsErrorQueue::Tech);
    return GetModule().Fatal();
  }

  const std::string program = FindProgram(ZORInsProcessLauncher::ToPlatformExecutable(path.value));
  if (IsGoneWithTheFiles(program, *this)) {
    ProgressAddInfo(program +
                    " is not run: an earlier uninstallation removed it with the installed files.");
    return Success();
  }
  ZORInsProcessLauncher launcher{{program, logged_program}, arguments};
  Configure(launcher);
  const auto describe_run = [&] {
    return logged_program + " " + arguments.for_log + "\nStdout: " + launcher.GetStdoutForLog() +
           "\nStderr: " + launcher.GetStderrForLog();
  };
  try {
    launcher.Run(GetFlagAttribute(GetElement(), "wait"));
  } catch (const ZORInsProcessLauncher::EmptyExecutableName&) {
    return Fail("The attribute exe=\"" + GetAttribute("exe") + "\" names no program to run.");
  } catch (const ZORInsProcessLauncher::CreateProcessFailed&) {
    return Fail(describe_run(), kCreateProcess);
  } catch (const ZORInsRefusal& refusal) {
    // Nothing ran, so there is no output to show.
    return Fail(logged_program + " " + arguments.for_log + '\n' + refusal.what());
  } catch (const std::exception& error) {
    return Fail(describe_run() + '\n' + error.what());
  }
  return Judge(launcher, logged_program);
}

void ZORInsActionLaunchApp::Announce(const std::string& program) const {
  std::string catalog = GetAttribute("msgCatalog");
  if (catalog.empty()) catalog = kEngineCatalog;
  std::string prefix = GetAttribute("msgKey");
  if (prefix.empty()) prefix = GetId();

  std::optional<std::string> line;
  if (!prefix.empty()) {
    line = ZORInsMsgCatalog::FindMessage(catalog, prefix + kAnnouncementSuffix, {program});
  }
  ProgressAddInfo(line ? *line : GetMessage(kAnnouncementSuffix, {program}));
}

std::vector<ZORInsProcessLauncher::EnvironmentVariable> ZORInsActionLaunchApp::SetenvVariables()
    const {
  std::vector<ZORInsProcessLauncher::EnvironmentVariable> variables;
  for (const auto& child : GetElement().GetChildren()) {
    std::string name = child->GetAttributeValue("key");
    if (child->GetName() != "setenv" || name.empty()) continue;
    variables.push_back({std::move(name), ExpandSensitive(child->GetAttributeValue("value"))});
  }
  return variables;
}

void ZORInsActionLaunchApp::Configure(ZORInsProcessLauncher& launcher) const {
  launcher.SetAdditionalEnvironment(SetenvVariables());
  launcher.SetUseInstallerEnvironment(GetFlagAttribute(GetElement(), "useInstallerEnvironment"));
  const SensitiveText output = ExpandPathToWrite("output");
  // A device or a pipe, as /dev/null, is written into and stays what it is: no file to keep or
  // take away. Otherwise the program runs all the same; its output then stays in memory, for the
  // variables and rules.
  if ((!output.value.empty() && ZORInsIO::FileDescriptor::LeadsToStream(output.value)) ||
      KeepForRollback(output)) {
    launcher.SetOutputFile(output.value);
  }
  launcher.SetEventHandler(std::make_unique<ZORInsActionLaunchAppEventHandler>(GetDuration()));
}

ResultCode ZORInsActionLaunchApp::Judge(const ZORInsProcessLauncher& launcher,
                                        const std::string& program) {
  if (const std::string name = GetAttribute("outputVar"); !name.empty()) {
    const bool fix = GetAttribute("outputVarSetType") == "fixed";
    const ResultCode code = SetVariable(name, launcher.GetStdout(), fix, kUnknownVar);
    if (!IsSuccess(code)) return code;
  }
  if (const std::string name = GetAttribute("varBool"); !name.empty()) {
    const std::string reference = GetAttribute("rcRef");
    const int code = reference.empty() ? 0 : ToStrictInt(GetElement(), "rcRef", reference);
    const bool expected = launcher.GetReturnCode() == code;
    return SetVariable(name, FlagText(expected), /*fix=*/true, kUnknownVar);
  }
  const auto rules = ZORInsProcessOutputRules::Evaluate(
      GetElement(), launcher,
      [this](const std::string& text) { return ExpandExpression(text, Passwords::kHidden); });
  const std::shared_ptr<XML::Element>& rule = rules.GetMatchedElement();
  if (!rule) return Success();
  if (rule->GetAttributeValue("msgKey").empty() &&
      ZORInsProcessOutputRules::GetSeverity(*rule) != Severity::kSuccess) {
    TellHowItEnded(launcher, program);
  }
  return ConcludeWith(rule, kReturnCode);
}

void ZORInsActionLaunchApp::TellHowItEnded(const ZORInsProcessLauncher& launcher,
                                           const std::string& program) const {
  ZORInsErrorQueue::Push(
      GetMessage(".ExitCode", {program, std::to_string(launcher.GetReturnCode())}),
      ZORInsErrorQueue::User);
  const std::string errors = launcher.GetStderrForLog();
  const std::string_view last = LastLines(errors, kErrorLinesTold);
  if (last.empty()) return;
  ZORInsErrorQueue::Push(GetMessage(".LastErrorLines") + '\n' + std::string{last},
                         ZORInsErrorQueue::User);
}
