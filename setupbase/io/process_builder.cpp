#include "setupbase/io/process_builder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>

#include "setupbase/io/resolution.h"

namespace ZORInsSys {
namespace {

constexpr int kNoExitCode = -1;
constexpr int kHighestExitCode = 250;
// The codes above it are the child's way of saying that the program never ran.
constexpr int kExitCannotRun = 251;
constexpr int kExitInvalidProgram = 252;
// How often a wait asks whether to stop the child.
constexpr std::chrono::milliseconds kStopPeriod{50};

bool IsEscapedInDoubleQuotes(char c) { return c == '"' || c == '\\'; }

char TakeByte(std::string_view& rest) {
  const char byte = rest.front();
  rest.remove_prefix(1);
  return byte;
}

// Consumes `rest` up to and including the closing quote, or all of it when there is none.
void TakeQuoted(char quote, std::string_view& rest, std::string& argument) {
  while (!rest.empty()) {
    const char c = TakeByte(rest);
    if (c == quote) return;
    const bool escapes =
        quote == '"' && c == '\\' && !rest.empty() && IsEscapedInDoubleQuotes(rest.front());
    argument += escapes ? TakeByte(rest) : c;
  }
}

// Consumes `rest` up to and including the next unprotected space.
std::string TakeArgument(std::string_view& rest) {
  std::string argument;
  while (!rest.empty()) {
    const char c = TakeByte(rest);
    if (c == ' ') break;
    if (c == '"' || c == '\'') {
      TakeQuoted(c, rest, argument);
    } else if (c != '\\') {
      argument += c;
    } else if (!rest.empty()) {
      argument += TakeByte(rest);
    }
  }
  return argument;
}

}  // namespace

bool ProcessBuilder::Start(bool) {
  std::vector<std::string> arguments = SplitArguments(command_line_);
  if (arguments.empty()) return false;
  const char* const search_path = std::getenv("PATH");
  arguments.front() = ZORInsIO::RequireTrustedProgram(
      arguments.front(), search_path ? std::optional<std::string>{search_path} : std::nullopt);
  ZORInsIO::RequireTrustedArguments(arguments.front(), {arguments.begin() + 1, arguments.end()});
  // Prepared here because the child of a threaded process must not allocate.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // What the program changes, the folders this process keeps open may not show.
  ZORInsIO::ForgetOpenedFolders();
  child_ = fork();
  if (child_ == 0) {
    execvp(argv.front(), argv.data());
    _exit(errno == EINVAL ? kExitInvalidProgram : kExitCannotRun);
  }
  return child_ != kNoChild;
}

int ProcessBuilder::Wait() {
  return Wait([] { return false; });
}

int ProcessBuilder::Wait(const std::function<bool()>& stop) {
  const pid_t child = std::exchange(child_, kNoChild);
  if (child == kNoChild) return kNoExitCode;
  int status = 0;
  for (bool stopped = false;;) {
    const pid_t reaped = TEMP_FAILURE_RETRY(waitpid(child, &status, stopped ? 0 : WNOHANG));
    if (reaped < 0) return kNoExitCode;
    if (reaped == child) break;
    if (stop()) {
      kill(child, SIGTERM);
      stopped = true;
    } else {
      std::this_thread::sleep_for(kStopPeriod);
    }
  }
  const bool has_code = WIFEXITED(status) && WEXITSTATUS(status) <= kHighestExitCode;
  return has_code ? WEXITSTATUS(status) : kNoExitCode;
}

std::vector<std::string> ProcessBuilder::SplitArguments(const std::string& command_line) {
  std::vector<std::string> arguments;
  for (std::string_view rest = command_line; !rest.empty();) {
    std::string argument = TakeArgument(rest);
    if (!argument.empty()) arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::string ProcessBuilder::QuoteArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (IsEscapedInDoubleQuotes(c)) quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

std::string ProcessBuilder::QuoteArgumentIfNeeded(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \"'\\") == argument.npos) {
    return std::string{argument};
  }
  return QuoteArgument(argument);
}

}  // namespace ZORInsSys
