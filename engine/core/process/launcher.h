// Runs a program for an action, with its output captured and logged.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/logs/loggers.h"
#include "engine/core/passwords.h"

// Follows a running child. All calls come on the thread that waits in Run. The first exception from
// any of them leaves Run once the child has ended.
class ZORInsProcessLauncherEventHandler {
 public:
  static constexpr std::chrono::milliseconds kTimerPeriod{500};

  virtual ~ZORInsProcessLauncherEventHandler() = default;

  // A piece of output, not split at lines, with the installation's passwords hidden; an empty one
  // when the stream ends.
  virtual void OnStdout(const std::string& /*chunk*/) {}
  virtual void OnStderr(const std::string& /*chunk*/) {}
  // Called every kTimerPeriod while the child runs; never for a shorter run.
  virtual void OnTimer() {}
};

class ZORInsProcessLauncher {
 public:
  enum class OutputType { Stdout = 0, Stderr = 1 };

  struct EnvironmentVariable {
    std::string name;
    SensitiveText text;
  };

  // The last two leave their reason on the error queue.
  class EmptyExecutableName : public std::exception {};
  class CreatePipeFailed : public std::exception {};
  class CreateProcessFailed : public std::exception {};

  // The return code until a waited run has ended normally.
  static constexpr int kNotWaited = 9999;

  // Adapts a name written for several platforms: drops ".exe", turns ".bat" and ".exesh" into
  // ".sh".
  static std::string ToPlatformExecutable(const std::string& name);

  // `arguments` is one command-line text, split without a shell. The log forms of both hide
  // passwords; an empty one means the same as the value.
  ZORInsProcessLauncher(SensitiveText executable, SensitiveText arguments);
  ZORInsProcessLauncher(const ZORInsProcessLauncher&) = delete;
  ZORInsProcessLauncher& operator=(const ZORInsProcessLauncher&) = delete;

  // By default the child gets the environment that the administrator had before the installer
  // started, rebuilt from the ZOR_BAK_ copies.
  void SetUseInstallerEnvironment(bool use) { use_installer_environment_ = use; }
  void SetAdditionalEnvironment(std::vector<EnvironmentVariable> variables) {
    additional_environment_ = std::move(variables);
  }

  // Files that get a copy of the child's output; empty for none. A copy is the caller's data, as
  // the child wrote it, unless the copies are logs: these have the installation's passwords hidden.
  void SetOutputFile(std::string path) { output_file_ = std::move(path); }
  void SetErrorFile(std::string path) { error_file_ = std::move(path); }
  const std::string& GetOutputFile() const { return output_file_; }
  const std::string& GetErrorFile() const { return error_file_; }
  void SetCopiesAreLogs(bool logs) { copies_are_logs_ = logs; }

  void SetEventHandler(std::unique_ptr<ZORInsProcessLauncherEventHandler> handler) {
    handler_ = std::move(handler);
  }
  std::unique_ptr<ZORInsProcessLauncherEventHandler> ReleaseEventHandler() {
    return std::move(handler_);
  }

  // With `wait`, returns once the child has ended and its output streams are closed, or a moment
  // after its end when a process that it left behind holds them; a request to leave the installer
  // kills its whole process tree. Throws CreateProcessFailed when the program cannot be executed,
  // is killed (the error queue then names the signal), or exits with a code above 250. Throws
  // ZORInsRefusal, before anything runs, where root may not run the program or hand it the files
  // that its arguments, or the values of the additional environment, name.
  void Run(bool wait);

  int GetReturnCode() const { return return_code_; }
  // Everything captured by the waited runs of this object, as the child wrote it. The logs of the
  // run, and the forms for logs here, have the installation's passwords hidden.
  const std::string& GetStdout() const { return stdout_; }
  const std::string& GetStderr() const { return stderr_; }
  std::string GetStdoutForLog() const { return mask_.Hide(stdout_); }
  std::string GetStderrForLog() const { return mask_.Hide(stderr_); }
  std::string GetFullLogPath() const { return ZORInsLoggers::GetLogPath(full_log_); }

 private:
  class Launch;

  SensitiveText executable_;
  SensitiveText arguments_;
  std::vector<EnvironmentVariable> additional_environment_;
  bool use_installer_environment_ = false;
  std::string output_file_;
  std::string error_file_;
  bool copies_are_logs_ = false;
  std::unique_ptr<ZORInsProcessLauncherEventHandler> handler_;
  PasswordMask mask_;  // Those of the installation at the latest run.

  int return_code_ = kNotWaited;
  std::string stdout_;
  std::string stderr_;
  ZORInsLoggers::LogId full_log_ = ZORInsLoggers::LogId::kNone;
};
