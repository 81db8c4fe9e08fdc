#include "engine/schema/query_tool/command.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "engine/core/error_queue.h"
#include "engine/core/exception.h"
#include "engine/schema/query_tool/script_text.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/path.h"
#include "setupbase/io/process_builder.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/system_info.h"

using ZORInsIO::Path;

namespace {

// The option whose argument is statements.
constexpr char kStatementsOption[] = "-c";

std::string Argument(const std::string& text) {
  return ZORInsSys::ProcessBuilder::QuoteArgument(text);
}

std::string OptionArgument(const std::string& text) {
  return ZORInsSys::ProcessBuilder::QuoteArgumentIfNeeded(text);
}

// A file that exists only in memory, so that no other user reads it and no crash leaves it on disk.
// A child reads it through /dev/fd while it is held.
class PrivateFile {
 public:
  // Nothing, with the reason in errno, when the file cannot be made.
  static std::optional<PrivateFile> Holding(const std::string& text) {
    ZORInsIO::FileDescriptor file{memfd_create("kts", 0)};
    if (!file || !file.WriteAll(text) || lseek(file.Get(), 0, SEEK_SET) != 0) return std::nullopt;
    return PrivateFile{std::move(file)};
  }

  std::string Path() const { return "/dev/fd/" + std::to_string(file_.Get()); }

 private:
  explicit PrivateFile(ZORInsIO::FileDescriptor file) : file_{std::move(file)} {}

  ZORInsIO::FileDescriptor file_;
};

}  // namespace

namespace kts {

// Keeps the private files of one run.
class PrivateFiles {
 public:
  // The argument that names the file, or nothing with the reason in errno.
  std::optional<std::string> Add(const std::string& text) {
    std::optional<PrivateFile> file = PrivateFile::Holding(text);
    if (!file) return std::nullopt;
    files_.push_back(std::move(*file));
    return ' ' + Argument(files_.back().Path());
  }

 private:
  std::vector<PrivateFile> files_;
};

}  // namespace kts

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

void ZORInsKtsCommand::SetOptions(std::vector<SensitiveText> options) {
  if (!options.empty()) options_ = std::move(options);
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
  run_files_.push_back(Path::CleanPath(file));
  runs_ += " run " + Word(run_files_.back()) + ';';
}

void ZORInsKtsCommand::AddScriptFile(const std::string& path) {
  scripts_.push_back({Path::CleanPath(path), std::nullopt});
}

void ZORInsKtsCommand::AddPrivateScript(const std::string& text, const std::string& path) {
  scripts_.push_back({Path::CleanPath(path), text});
}

SensitiveText ZORInsKtsCommand::AllStatements() const {
  SensitiveText statements = context_;
  Append(statements, settings_);
  Append(statements, commands_);
  Append(statements, runs_);
  return statements;
}

std::string ZORInsKtsCommand::BuildArguments() const {
  std::string arguments;
  for (const SensitiveText& option : options_) arguments += ' ' + OptionArgument(option.for_log);
  if (const std::string statements = AllStatements().for_log; !statements.empty()) {
    arguments += " -c \"" + statements + '"';
  }
  for (const Script& script : scripts_) arguments += ' ' + Argument(script.path);
  return arguments;
}

std::optional<std::string> ZORInsKtsCommand::HandOver(kts::PrivateFiles& files) const {
  std::string arguments;
  const auto holds_password = [&](std::size_t i) {
    return i < options_.size() && options_[i].value != options_[i].for_log;
  };
  for (std::size_t i = 0; i < options_.size(); ++i) {
    const std::string& option = options_[i].value;
    // Run has made sure that only statements hold one. Their file takes the place of the option.
    if (option == kStatementsOption && holds_password(i + 1)) continue;
    if (!holds_password(i)) {
      arguments += ' ' + OptionArgument(option);
    } else if (const auto file = files.Add(option)) {
      arguments += *file;
    } else {
      return std::nullopt;
    }
  }
  const SensitiveText statements = AllStatements();
  const std::string statements_argument = " -c \"" + statements.value + '"';
  if (statements.value == statements.for_log) {
    if (!statements.value.empty()) arguments += statements_argument;
  } else {
    // The file holds just what the -c argument would have given the tool. Words that a stray
    // quote in a command splits off follow as they did.
    const std::vector<std::string> words =
        ZORInsSys::ProcessBuilder::SplitArguments(statements_argument);
    const auto file = files.Add(words.size() > 1 ? words[1] : "");
    if (!file) return std::nullopt;
    arguments += *file;
    for (std::size_t i = 2; i < words.size(); ++i) arguments += ' ' + Argument(words[i]);
  }
  for (const Script& script : scripts_) {
    if (!script.private_text) {
      arguments += ' ' + Argument(script.path);
    } else if (const auto file = files.Add(*script.private_text)) {
      arguments += *file;
    } else {
      return std::nullopt;
    }
  }
  return arguments;
}

ResultCode ZORInsKtsCommand::Run(const XML::Element* rules,
                                 const ZORInsProcessOutputRules::Expander& expand) {
  if (has_unquotable_value_) {
    return Fail("\nA value holds both kinds of quotes or a line break; kts cannot be given that.");
  }
  for (std::size_t i = 0; i < options_.size(); ++i) {
    const bool after_statements_option = i > 0 && options_[i - 1].value == kStatementsOption;
    if (options_[i].value != options_[i].for_log && !after_statements_option) {
      return Fail(
          "\nA password in the options would show on every user's command line; give it "
          "in a statement after -c instead.");
    }
  }
  kts::PrivateFiles files;
  const std::optional<std::string> process_arguments = HandOver(files);
  if (!process_arguments) {
    return Fail("\nA private file for the tool cannot be made: " +
                ZORInsSys::GetErrnoMessage(errno));
  }
  ZORInsProcessLauncher launcher{{executable_, executable_},
                                 {*process_arguments, BuildArguments()}};
  const LaunchFailure not_started = Launch(launcher);
  // Nothing ran, so there is no output to point to.
  if (not_started.refused) return Fail('\n' + not_started.reason);

  std::string details = "\nStderr: " + launcher.GetStderrForLog();
  if (!output_file_.empty()) details += "\nSee also " + output_file_ + '.';
  if (!not_started.reason.empty()) return Fail('\n' + not_started.reason + details);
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

ZORInsKtsCommand::LaunchFailure ZORInsKtsCommand::Launch(ZORInsProcessLauncher& launcher) {
  launcher.SetAdditionalEnvironment(environment_);
  launcher.SetOutputFile(output_file_);
  launcher.SetErrorFile(error_file_);
  launcher.SetCopiesAreLogs(true);
  launcher.SetEventHandler(std::move(handler_));
  LaunchFailure not_started;
  try {
    // The tool reads the files that its statements run as it reads its scripts, but they reach it
    // inside a statement, which may be a private file, and not as arguments of their own.
    ZORInsIO::RequireTrustedArguments(executable_, run_files_);
    launcher.Run(/*wait=*/true);
  } catch (const ZORInsRefusal& refusal) {
    not_started = {.reason = refusal.what(), .refused = true};
  } catch (const std::exception& error) {
    not_started.reason = error.what();
  }
  handler_ = launcher.ReleaseEventHandler();
  stdout_ = launcher.GetStdout();
  return not_started;
}

bool ZORInsKtsCommand::IsCheckFileFilled() const {
  return !check_file_.empty() && ZORInsIO::Exists(check_file_) && ZORInsIO::IsFile(check_file_) &&
         ZORInsIO::GetFileSize(check_file_) != 0;
}

ResultCode ZORInsKtsCommand::Fail(const std::string& reason) const {
  ZORInsErrorQueue::Push("Kts command failed:\n" + executable_ + ' ' + BuildArguments() + reason,
                         ZORInsErrorQueue::Tech);
  return kModule.Error();
}
