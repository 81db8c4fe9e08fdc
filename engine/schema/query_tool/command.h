// One run of the product's query tool, kts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/passwords.h"
#include "engine/core/process/launcher.h"
#include "engine/core/process/output_rules.h"
#include "engine/core/result_code.h"

namespace kts {
class PrivateFiles;
}  // namespace kts

namespace ZORInsKtsCommandEnv {

// Where an environment pair goes: into a "set env" statement, the child's environment, or both.
enum Type { Kts = 1, Process = 2, Both = Kts | Process };

}  // namespace ZORInsKtsCommandEnv

// The tool's exit code is not judged: a run fails only when the tool cannot be run, by its check
// file, by its standard error when that is asked for, or by the media's rules.
class ZORInsKtsCommand {
 public:
  static constexpr ResultModule kModule{38};

  // Throws ZORInsError::Exception when the tool is not there.
  void SetExecutableDir(const std::string& folder);
  // Copies the tool's output to `base`.log and `base`.err. An empty base changes nothing.
  void SetOutputBase(const std::string& base);
  // A file that must be absent or empty after the run.
  void SetCheckFile(const std::string& path);
  void SetFailOnStderr() { fail_on_stderr_ = true; }

  // Replaces the usual "-p", unless empty; each is one argument. Statements after a "-c" that
  // hold a password reach the tool as a private file, as the others do; a password in any other
  // option would show on the command line, and makes Run fail.
  void SetOptions(std::vector<SensitiveText> options);
  void AddOptionT() { options_.push_back({"-t", "-t"}); }
  void AddOptionV() { options_.push_back({"-v", "-v"}); }

  // The statements run in the order of these four, whatever the order of the calls. Their values
  // are quoted, and one that cannot be makes Run fail; only AddCommand's text goes in as written.
  void SetContext(const std::string& user, const std::string& password,
                  const std::string& vault = {});
  void SetEnv(const std::string& name, const SensitiveText& value, ZORInsKtsCommandEnv::Type type);
  void AddCommand(const SensitiveText& command);
  void AddRun(const std::string& file);

  void AddScriptFile(const std::string& path);
  // A script that holds a password, which the tool reads from memory; logs and messages name
  // `path`, where a masked copy may lie.
  void AddPrivateScript(const std::string& text, const std::string& path);

  // The handler is lent to the launcher during Run.
  void SetEventHandler(std::unique_ptr<ZORInsProcessLauncherEventHandler> handler) {
    handler_ = std::move(handler);
  }
  std::unique_ptr<ZORInsProcessLauncherEventHandler> ReleaseEventHandler() {
    return std::move(handler_);
  }

  // The arguments with the statements in -c and the scripts by their paths, as the logs show them.
  // Every user can read a command line, so the tool gets statements that hold a password, and the
  // private scripts, as files that only it can read.
  std::string BuildArguments() const;

  // Queues the reason for a failure, except when a ReturnCode child of `rules` decided: then the
  // result has that rule's severity.
  ResultCode Run(const XML::Element* rules = nullptr,
                 const ZORInsProcessOutputRules::Expander& expand = {});

  // Of the last run. The rule is null when none matched.
  const std::string& GetStdout() const { return stdout_; }
  const std::shared_ptr<XML::Element>& GetMatchedRule() const { return matched_rule_; }

 private:
  static void Append(SensitiveText& text, const std::string& more);
  static void Append(SensitiveText& text, const SensitiveText& more);

  // A script argument: a file, or a text that only the tool may read.
  struct Script {
    std::string path;
    std::optional<std::string> private_text;
  };

  std::string Word(const std::string& value);
  SensitiveText AllStatements() const;
  // The arguments for the process, which hold no password; nothing, with the reason in errno,
  // when a private file cannot be made.
  std::optional<std::string> HandOver(kts::PrivateFiles& files) const;
  // Why the tool could not be started or run to its end; empty when it did. Root's refusal of its
  // path, its arguments or its output comes before anything runs.
  struct LaunchFailure {
    std::string reason;
    bool refused = false;
  };
  LaunchFailure Launch(ZORInsProcessLauncher& launcher);
  bool IsCheckFileFilled() const;
  ResultCode Fail(const std::string& reason) const;

  std::string executable_;
  std::string output_file_;
  std::string error_file_;
  std::string check_file_;
  bool fail_on_stderr_ = false;
  bool has_unquotable_value_ = false;

  std::vector<SensitiveText> options_{{"-p", "-p"}};
  SensitiveText context_;
  SensitiveText settings_;
  SensitiveText commands_;
  std::string runs_;
  std::vector<std::string> run_files_;
  std::vector<Script> scripts_;
  std::vector<ZORInsProcessLauncher::EnvironmentVariable> environment_;

  std::unique_ptr<ZORInsProcessLauncherEventHandler> handler_;
  std::string stdout_;
  std::shared_ptr<XML::Element> matched_rule_;
};
