#include "engine/core/process/launcher.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/core/environment.h"
#include "engine/core/error_queue.h"
#include "engine/core/process/child_environment.h"
#include "engine/core/process/child_process.h"
#include "engine/core/process/process_tree.h"
#include "engine/core/ui/communication.h"
#include "engine/media/state/db.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/process_builder.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/trust.h"

namespace {

using Clock = std::chrono::steady_clock;
using Handler = ZORInsProcessLauncherEventHandler;
using ZORInsIO::FileDescriptor;
using ZORInsSys::ProcessBuilder;

constexpr std::chrono::seconds kOutputAfterEnd{1};

struct DebugSwitches {
  bool trace = IsSwitchOn("ZORAdmInstDebugTraceProcess");
  bool show_passwords = IsSwitchOn("ZORAdmInstDebugShowPasswordInLog");
  bool pause = IsSwitchOn("ZORAdmInstPopupBeforeProcess");
};

const DebugSwitches& Switches() {
  static const DebugSwitches switches;
  return switches;
}

const std::string& Displayed(const SensitiveText& text) {
  return Switches().show_passwords ? text.value : text.for_log;
}

void Trace(const std::string& line) {
  if (Switches().trace) std::cout << line << std::endl;
}

std::string InQuotes(const std::string& text) { return '"' + text + '"'; }

// A name that brings a quote at either end is command-line text already. Any other is a plain path,
// which stays one argument whatever it holds.
std::string QuoteExecutable(const std::string& name) {
  const bool opened = name.starts_with('"');
  const bool closed = name.ends_with('"');
  if (!opened && !closed) return ProcessBuilder::QuoteArgument(name);
  return (opened ? "" : "\"") + name + (closed ? "" : "\"");
}

// Holds nothing for the empty path, and throws, naming the file and why, when it cannot be made:
// the program's output would be lost, so it does not run. A character
// device or a pipe at the path, as /dev/null, takes the copy as it stands. Otherwise the path may
// lie in a shared folder, so a link there is replaced, never written through. A regular
// file that it replaces passes on its mode and owner, as an administrator who closed it to others
// keeps it closed, unless another user could have put it there; a new one is its owner's alone, as
// a program may well print the passwords that it was given. Where it was given one, the replaced
// file's mode passes on closed to others (and to root's group), as a configuration file's does.
FileDescriptor CreateCopyFile(const std::string& path, bool given_password) {
  if (path.empty()) return {};
  const auto unmade = [&] {
    return std::runtime_error{"Cannot make the file \"" + path +
                              "\" that is to hold the program's output: " + std::strerror(errno)};
  };
  if (FileDescriptor::LeadsToStream(path)) {
    FileDescriptor stream = FileDescriptor::OpenStream(path);
    // A pipe that nobody reads takes nothing.
    if (!stream && errno != ENXIO) throw unmade();
    return stream;
  }
  const ZORInsIO::Resolved at = ZORInsIO::ResolveParent(path);
  struct stat former;
  const bool keeps_mode = fstatat(at.Folder(), at.Name(), &former, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISREG(former.st_mode) && at.WhyNotToChange(former).empty();
  const mode_t shut = keeps_mode && given_password
                          ? S_IRWXO | (former.st_gid == getegid() ? S_IRWXG : 0)
                          : mode_t{0};
  // Another user's file would hand her what a program that was given a password may print.
  if (keeps_mode && given_password && ZORInsIO::GuardsPaths() && former.st_uid != 0) {
    throw ZORInsRefusal{"\"" + path + "\" belongs to " + ZORInsIO::DescribeUser(former.st_uid) +
                        " and would receive the output of a program given a password. Set " +
                        ZORInsIO::kAllowUntrustedSwitch + "=1 to allow it."};
  }
  const mode_t mode = keeps_mode ? former.st_mode & ACCESSPERMS & ~shut : ZORInsIO::kPrivateMode;
  FileDescriptor file = FileDescriptor::CreateAfresh(path, mode);
  if (!file) throw unmade();
  // Whatever the umask would take away; and the owner, as a service that reads the file keeps it.
  if (keeps_mode) std::ignore = fchown(file.Get(), former.st_uid, former.st_gid);
  fchmod(file.Get(), mode);
  return file;
}

// The passwords of the installation, which a program may well print when it was given them.
PasswordMask InstallationPasswords() {
  const ZORInsDB* state = ZORInsDB::GetInstance();
  return state ? state->MakePasswordMask() : PasswordMask{};
}

}  // namespace

// One run of a launcher, with the three logs that are named by its trace number.
class ZORInsProcessLauncher::Launch {
 public:
  // `looked_up` is the bare name that root looked for along PATH, or empty.
  Launch(ZORInsProcessLauncher& launcher, const SensitiveText& program, std::string looked_up)
      : launcher_(launcher),
        looked_up_(std::move(looked_up)),
        command_{program.value + ' ' + launcher.arguments_.value,
                 program.for_log + ' ' + launcher.arguments_.for_log} {
    launcher_.full_log_ = full_log_;
    ZORInsLoggers::LogLine(ZORInsLoggers::Actions, "  Traces number: " + number_);
  }
  Launch(const Launch&) = delete;

  static std::vector<std::string> EnvironmentOf(const ZORInsProcessLauncher& launcher) {
    auto environment = launcher.use_installer_environment_ ? ChildEnvironment::OfInstaller()
                                                           : ChildEnvironment::Original();
    for (const auto& [name, text] : launcher.additional_environment_) {
      environment.Set(name, text.value);
    }
    return environment.GetEntries();
  }

  // The PATH along which the program is looked for: the one it starts with.
  static std::optional<std::string> SearchPathOf(const ZORInsProcessLauncher& launcher) {
    constexpr std::string_view kName = "PATH=";
    for (const std::string& entry : EnvironmentOf(launcher)) {
      if (entry.starts_with(kName)) return entry.substr(kName.size());
    }
    return std::nullopt;
  }

  Launch& operator=(const Launch&) = delete;
  ~Launch() {
    for (const auto log : {full_log_, infos_log_, stderr_log_}) ZORInsLoggers::CloseFileLogger(log);
  }

  void StartAndForget() {
    if (const ChildProcess child = Start(/*capture=*/false); !child.WasExecuted()) Fail(child);
    Tell("Do not wait for the end of the process");
  }

  // Gives the exit code.
  int RunToEnd() {
    const bool given_password =
        launcher_.arguments_.HoldsPassword() ||
        std::ranges::any_of(launcher_.additional_environment_,
                            [](const auto& variable) { return variable.text.HoldsPassword(); });
    copies_ = {CreateCopyFile(launcher_.output_file_, given_password),
               CreateCopyFile(launcher_.error_file_, given_password)};
    ChildProcess child = Start(/*capture=*/true);
    Trace("Waiting for pid " + std::to_string(child.pid()));
    Log("Child process pid: " + std::to_string(child.pid()));
    Follow(child);
    if (!copy_failure_.empty()) throw std::runtime_error{copy_failure_};
    if (Switches().trace) {
      Trace("\n\nStdout of child process:\n" + launcher_.GetStdoutForLog() +
            "\nStderr of child process:\n" + launcher_.GetStderrForLog());
    }
    if (handler_failure_) std::rethrow_exception(handler_failure_);
    if (const std::optional<int> signal = child.end_signal()) FailBySignal(*signal);
    if (!child.exit_code()) Fail(child);
    Tell("Exit process with return code: " + std::to_string(*child.exit_code()));
    Log("Stop time: " + ZORInsLoggers::GetDateTime());
    return *child.exit_code();
  }

 private:
  ChildProcess Start(bool capture) const {
    LogStart();
    if (Switches().trace) TraceStart();
    if (Switches().pause) WaitForEnter();
    ChildProcess child{ProcessBuilder::SplitArguments(command_.value), MakeEnvironment(), capture};
    ZORInsLoggers::LogMessage(infos_log_, child.start_report());
    return child;
  }

  std::vector<std::string> MakeEnvironment() const { return EnvironmentOf(launcher_); }

  // Once the child has ended, what is left of its output is read for kOutputAfterEnd only: a server
  // that it started in the background may hold its streams for good, and what that one writes
  // later is none of the installation's business. A request to leave kills the whole tree.
  void Follow(ChildProcess& child) {
    const ChildProcess::OutputSink sink = [this](OutputType type, const std::string& chunk) {
      TakeOutput(type, chunk);
    };
    auto next_tick = Clock::now() + Handler::kTimerPeriod;
    std::optional<Clock::time_point> output_deadline;
    while (!child.HasEnded() || child.HasOpenOutput()) {
      if (child.HasEnded() && !output_deadline) output_deadline = Clock::now() + kOutputAfterEnd;
      const auto wake = output_deadline ? std::min(next_tick, *output_deadline) : next_tick;
      if (output_deadline && Clock::now() >= *output_deadline) break;
      child.Poll(std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()), sink);
      if (Clock::now() < next_tick) continue;

      if (!child.HasEnded()) CallHandler([](Handler& handler) { handler.OnTimer(); });
      if (ZORInsCommunication::GetInstance().GetExitInstaller()) {
        if (child.HasEnded()) break;
        KillProcessTree(child.pid());
        Log("WARNING: The process has been killed by the installer (user exit).");
      }
      next_tick = Clock::now() + Handler::kTimerPeriod;
    }
    child.CloseOutput(sink);
  }

  // The captures, and copies that are the caller's data, keep what the child wrote. The logs, the
  // copies that are logs and the handler get it with the passwords hidden.
  void TakeOutput(OutputType type, const std::string& chunk) {
    (type == OutputType::Stdout ? launcher_.stdout_ : launcher_.stderr_) += chunk;
    if (!launcher_.copies_are_logs_) Copy(type, chunk);
    if (!chunk.empty()) return Share(type, Hidden(type).Pass(chunk));
    Share(type, Hidden(type).End());
    Hand(type, chunk);
  }

  void Share(OutputType type, const std::string& told) {
    if (told.empty()) return;
    ZORInsLoggers::LogMessage(full_log_, told);
    if (launcher_.copies_are_logs_) Copy(type, told);
    if (type == OutputType::Stderr) ZORInsLoggers::LogMessage(stderr_log_, told);
    Hand(type, told);
  }

  // A pipe whose reader has gone takes nothing more; a file that takes less than the program wrote
  // fails the run once the program has ended.
  void Copy(OutputType type, const std::string& output) {
    const auto& copy = copies_[static_cast<int>(type)];
    if (!copy || copy.WriteAll(output) || errno == EPIPE || !copy_failure_.empty()) return;
    const std::string& path =
        type == OutputType::Stdout ? launcher_.output_file_ : launcher_.error_file_;
    copy_failure_ =
        "Cannot write the program's output into \"" + path + "\": " + std::strerror(errno);
  }

  void Hand(OutputType type, const std::string& chunk) {
    if (type == OutputType::Stdout) {
      CallHandler([&](Handler& handler) { handler.OnStdout(chunk); });
    } else {
      CallHandler([&](Handler& handler) { handler.OnStderr(chunk); });
    }
  }

  PasswordMask::Stream& Hidden(OutputType type) { return hidden_[static_cast<int>(type)]; }

  // A failure must wait: leaving now would abandon the child in the middle of its work.
  template <typename Call>
  void CallHandler(Call call) {
    try {
      if (launcher_.handler_) call(*launcher_.handler_);
    } catch (const std::exception&) {
      if (!handler_failure_) handler_failure_ = std::current_exception();
    }
  }

  // A crash is the program's own failure, not one of starting it.
  [[noreturn]] void FailBySignal(int signal) const {
    const char* const name = sigabbrev_np(signal);
    ZORInsErrorQueue::Push("The program was ended by signal " +
                               (name ? "SIG" + std::string{name} + " (" : "(") +
                               std::to_string(signal) + "). Log ID is " + number_,
                           ZORInsErrorQueue::Tech);
    throw CreateProcessFailed{};
  }

  // `child` tells why its program could not be executed, if that is the cause.
  [[noreturn]] void Fail(const ChildProcess& child) const {
    ZORInsErrorQueue::Push("Creating child process failed. Log ID is " + number_,
                           ZORInsErrorQueue::Tech);
    if (const std::string reason = child.GetFailureToExecute(); !reason.empty()) {
      ZORInsErrorQueue::Push(looked_up_.empty() || !child.FoundNoProgram()
                                 ? reason
                                 : "Execution failed: '" + looked_up_ +
                                       "' is in none of the absolute folders of PATH; running as "
                                       "root, its empty and relative entries, which lead to the "
                                       "working folder, are passed over.",
                             ZORInsErrorQueue::Tech);
    }
    throw CreateProcessFailed{};
  }

  void LogStart() const {
    Log("Start Process:");
    Log(command_.for_log);
    if (Switches().show_passwords) Log(command_.value);
    Log("Use " + EnvironmentName());
    if (!launcher_.additional_environment_.empty()) {
      Log("--- Additional environment variables ---");
      for (const auto& [name, text] : launcher_.additional_environment_) {
        Log(name + '=' + Displayed(text));
      }
      Log("----------------------------------------");
    }
    Log("Start time: " + ZORInsLoggers::GetDateTime());
  }

  void TraceStart() const {
    Trace("\nStart Process [" + number_ + "] (" + EnvironmentName() + ')');
    Trace(InQuotes(command_.for_log));
    if (Switches().show_passwords) Trace(InQuotes(command_.value));
    Trace("Arguments:");
    for (const std::string& argument : ProcessBuilder::SplitArguments(Displayed(command_))) {
      Trace(InQuotes(argument));
    }
    Trace("End of arguments");
  }

  void WaitForEnter() const {
    std::cout << "Stop before process " << number_ << '\n'
              << Displayed(command_) << "\npress enter" << std::endl;
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }

  std::string EnvironmentName() const {
    return launcher_.use_installer_environment_ ? "InstallerEnv" : "OriginalEnv";
  }

  void Log(const std::string& line) const { ZORInsLoggers::LogLine(infos_log_, line); }

  void Tell(const std::string& line) const {
    Trace(line);
    Log(line);
  }

  ZORInsProcessLauncher& launcher_;
  const std::string looked_up_;
  const SensitiveText command_;
  const std::string number_ = ZORInsLoggers::GetUniqueId();
  const ZORInsLoggers::LogId full_log_ = ZORInsLoggers::CreateFileLogger(number_ + "-FullLog.txt");
  const ZORInsLoggers::LogId infos_log_ = ZORInsLoggers::CreateFileLogger(number_ + "-Infos.txt");
  const ZORInsLoggers::LogId stderr_log_ = ZORInsLoggers::CreateFileLogger(number_ + "-Stderr.txt");
  std::array<FileDescriptor, 2> copies_;  // By OutputType.
  std::string copy_failure_;              // The first write that a copy did not take whole.
  std::array<PasswordMask::Stream, 2> hidden_{PasswordMask::Stream{launcher_.mask_},
                                              PasswordMask::Stream{launcher_.mask_}};
  std::exception_ptr handler_failure_;
};

std::string ZORInsProcessLauncher::ToPlatformExecutable(const std::string& name) {
  constexpr std::pair<std::string_view, std::string_view> kEndings[] = {
      {".exe", ""}, {".bat", ".sh"}, {".exesh", ".sh"}};
  std::string_view bare = name;
  if (bare.ends_with('"') || bare.ends_with('\'')) bare.remove_suffix(1);
  for (const auto& [foreign, native] : kEndings) {
    if (bare.ends_with(foreign)) {
      return std::string{name}.replace(bare.size() - foreign.size(), foreign.size(), native);
    }
  }
  return name;
}

ZORInsProcessLauncher::ZORInsProcessLauncher(SensitiveText executable, SensitiveText arguments)
    : executable_(std::move(executable)), arguments_(std::move(arguments)) {
  for (SensitiveText* text : {&executable_, &arguments_}) {
    if (text->for_log.empty()) text->for_log = text->value;
  }
}

void ZORInsProcessLauncher::Run(bool wait) {
  // An empty pair of quotes counts as no name, or the first argument would be run in its place.
  SensitiveText program{QuoteExecutable(executable_.value), QuoteExecutable(executable_.for_log)};
  std::vector<std::string> words = ProcessBuilder::SplitArguments(program.value);
  if (words.empty()) throw EmptyExecutableName{};
  const bool looked_up = ZORInsIO::GuardsPaths() && words.front().find('/') == std::string::npos;
  std::string bare_name = looked_up ? words.front() : std::string{};
  if (std::string started =
          ZORInsIO::RequireTrustedProgram(words.front(), Launch::SearchPathOf(*this));
      started != words.front()) {
    words.front() = std::move(started);
    program.value.clear();
    for (const std::string& word : words) {
      if (!program.value.empty()) program.value += ' ';
      program.value += ProcessBuilder::QuoteArgument(word);
    }
  }
  // A password in them is the administrator's, and a refusal must not show it.
  std::vector<std::string> arguments = ProcessBuilder::SplitArguments(arguments_.ForJudging());
  arguments.insert(arguments.begin(), words.begin() + 1, words.end());
  // A program reads the files that its variables name as it reads those of its arguments:
  // BASH_ENV, PYTHONPATH, each folder of PATH.
  for (const auto& [name, text] : additional_environment_) arguments.push_back(text.ForJudging());
  ZORInsIO::RequireTrustedArguments(words.front(), arguments);

  return_code_ = kNotWaited;
  mask_ = InstallationPasswords();
  Launch launch{*this, program, std::move(bare_name)};
  if (wait) {
    return_code_ = launch.RunToEnd();
    ZORInsIO::ForgetOpenedFolders();
  } else {
    launch.StartAndForget();
  }
}
