// Running a program from a command line, and the quoting rules of such lines.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ZORInsSys {

// Runs one program at a time, without a shell. The child inherits the environment, the working
// folder and the standard streams. Destruction neither waits for it nor stops it.
class ProcessBuilder {
 public:
  explicit ProcessBuilder(const std::string& command_line) : command_line_{command_line} {}

  // Whether a child was created; a program that cannot be run shows only in Wait. The program is
  // looked for along PATH (for root as RequireTrustedProgram says). The argument has no effect.
  // Throws, before anything runs, where root may not run the program or hand it the files that
  // its arguments name (RequireTrustedProgram, RequireTrustedArguments).
  bool Start(bool = true);

  // The child's exit code, 0 to 250. -1 for a higher code, a signal, a program that could not be
  // run, or when no child is running.
  int Wait();
  // The same, but once `stop` holds, which it is asked a few times a second, the child is sent
  // SIGTERM, and then waited for still.
  int Wait(const std::function<bool()>& stop);

  // Splits at spaces (not tabs). Outside quotes a backslash protects the next byte; between
  // apostrophes everything is literal; between double quotes only \" and \\ are escapes. Empty
  // arguments are dropped.
  static std::vector<std::string> SplitArguments(const std::string& command_line);

  // `argument` between double quotes, escaped so that SplitArguments gives it back as one argument
  // whatever it holds. An empty argument cannot be expressed. This is not quoting for a shell.
  static std::string QuoteArgument(std::string_view argument);
  // As QuoteArgument, but a word that SplitArguments would give back whole stays bare.
  static std::string QuoteArgumentIfNeeded(std::string_view argument);

 private:
  static constexpr pid_t kNoChild = -1;

  std::string command_line_;
  pid_t child_ = kNoChild;
};

}  // namespace ZORInsSys
