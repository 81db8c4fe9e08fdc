#include "engine/schema/query_tool/command.h"

#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "engine/schema/query_tool/script_text.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/process_builder.h"

using ZORInsIO::Path;

namespace {

std::string Argument(const std::string& text) {
  return ZORInsSys::ProcessBuilder::QuoteArgument(text);
}

}  // namespace

void ZORInsKtsCommand::SetExecutableDir(const std::string& folder) {
  executable_ = ZORInsProcessLauncher::ToPlatformExecutable(Path::CleanPath(folder + "/kts.exe"));
  if (!ZORInsIO::Exists(executable_)) {
    throw ZORInsError::Exception{"kts executable file not found:\n" + executable_, kModule.Error()};
  }
}

void ZORInsKtsCommand::SetOutputBase(const std::string& base) {
  if (base.empty()) return;
  output_file_ = Path::CleanPath(base + ".log");
  error_file_ = Path::CleanPath(base + ".err");
}

void ZORInsKtsCommand::SetCheckFile(const std::string& path) {
  check_file_ = Path::CleanPath(path);
}

void ZORInsKtsCommand::SetOptions(const SensitiveText& options) {
  if (!options.value.empty()) options_ = {' ' + options.value, ' ' + options.for_log};
}

void ZORInsKtsCommand::SetContext(const std::string& user, const std::string& password,
                                  const std::string& vault) {
  context_ = {};
  Append(context_, "set context user " + Word(user) + " password ");
  Append(context_, SensitiveText{Word(password), Word(kts::kMaskedPassword)});
  if (!vault.empty()) Append(context_, " vault " + Word(vault));
  Append(context_, ";");
}

void ZORInsKtsCommand::SetEnv(const std::string& name, const SensitiveText& value,
                              ZORInsKtsCommandEnv::Type type) {
  if (type & ZORInsKtsCommandEnv::Kts) {
    Append(settings_, "set env " + name + ' ');
    Append(settings_, SensitiveText{Word(value.value) + ';', Word(value.for_log) + ';'});
  }
  if (type & ZORInsKtsCommandEnv::Process) environment_.push_back({name, value});
}

void ZORInsKtsCommand::AddCommand(const SensitiveText& command) {
  if (command.value.empty()) return;
  Append(commands_, command);
  if (!commands_.for_log.ends_with(';')) Append(commands_, ";");
}

void ZORInsKtsCommand::AddRun(const std::string& file) {
  runs_ += " run " + Word(Path::CleanPath(file)) + ';';
}

void ZORInsKtsCommand::AddScriptFile(const std::string& path) {
  script_files_ += ' ' + Argument(Path::CleanPath(path));
}

void ZORInsKtsCommand::SetInstallArguments(const std::string& user, const std::string& password,
                                           const std::string& host, const std::string& driver) {
  install_arguments_ = {};
  Append(install_arguments_, " -install -user " + Argument(user) + " -password ");
  Append(install_arguments_, SensitiveText{Argument(password), Argument(kts::kMaskedPassword)});
  Append(install_arguments_,
         " -host " + Argument(host) + " -driver " + Argument(driver) + " -c quit");
}

SensitiveText ZORInsKtsCommand::BuildArguments() const {
  SensitiveText statements = context_;
  Append(statements, settings_);
  Append(statements, commands_);
  Append(statements, runs_);

  SensitiveText arguments = options_;
  if (!statements.value.empty()) {
    Append(arguments, " -c \"");
    Append(arguments, statements);
    Append(arguments, "\"");
  }
  Append(arguments, install_arguments_);
  Append(arguments, script_files_);
  return arguments;
}

ResultCode ZORInsKtsCommand::Run(const XML::Element* rules,
                                 const ZORInsProcessOutputRules::Expander& expand) {
  if (has_unquotable_value_) {
    return Fail("\nA value holds both kinds of quotes or a line break; kts cannot be given that.");
  }
  const SensitiveText arguments = BuildArguments();
  ZORInsProcessLauncher launcher{{executable_, executable_}, arguments};
  const bool ran = Launch(launcher);

  std::string details = "\nStderr: " + launcher.GetStderr();
  if (!output_file_.empty()) details += "\nSee also " + output_file_ + '.';
  if (!ran) return Fail(details);
  if (IsCheckFileFilled()) {
    return Fail("\nFile " + check_file_ + " exists and is not empty." + details);
  }
  if (fail_on_stderr_ && !launcher.GetStderr().empty()) {
    return Fail("\nStderr is not empty." + details);
  }

  if (rules == nullptr || !expand) return kModule.Success();
  matched_rule_ = ZORInsProcessOutputRules::Evaluate(*rules, launcher, expand).GetMatchedElement();
  return matched_rule_ ? kModule.Code(ZORInsProcessOutputRules::GetSeverity(*matched_rule_))
                       : kModule.Success();
}

void ZORInsKtsCommand::Append(SensitiveText& text, const std::string& more) {
  Append(text, SensitiveText{more, more});
}

void ZORInsKtsCommand::Append(SensitiveText& text, const SensitiveText& more) {
  text.value += more.value;
  text.for_log += more.for_log;
}

// One word of a statement, as it is written inside the double-quoted -c argument.
std::string ZORInsKtsCommand::Word(const std::string& value) {
  const std::optional<std::string> word = kts::QuoteWord(value, kts::Quote::kSingle);
  has_unquotable_value_ |= !word;
  const std::string argument = Argument(word.value_or(value));
  return argument.substr(1, argument.size() - 2);
}

bool ZORInsKtsCommand::Launch(ZORInsProcessLauncher& launcher) {
  launcher.SetAdditionalEnvironment(environment_);
  launcher.SetOutputFile(output_file_);
  launcher.SetErrorFile(error_file_);
  launcher.SetEventHandler(std::move(handler_));
  bool ran = true;
  try {
    launcher.Run(/*wait=*/true);
  } catch (const std::exception&) {
    ran = false;
  }
  handler_ = launcher.ReleaseEventHandler();
  stdout_ = launcher.GetStdout();
  return ran;
}

bool ZORInsKtsCommand::IsCheckFileFilled() const {
  return !check_file_.empty() && ZORInsIO::Exists(check_file_) && ZORInsIO::IsFile(check_file_) &&
         ZORInsIO::GetFileSize(check_file_) != 0;
}

ResultCode ZORInsKtsCommand::Fail(const std::string& reason) const {
  ZORInsErrorQueue::Push(
      "Kts command failed:\n" + executable_ + ' ' + BuildArguments().for_log + reason,
      ZORInsErrorQueue::Tech);
  return kModule.Error();
}
