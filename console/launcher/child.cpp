#include "console/launcher/child.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "console/launcher/launch_error.h"
#include "setupbase/io/system_info.h"

namespace launcher {
namespace {

pid_t Spawn(std::vector<std::string>& command, const sigset_t& signal_mask) {
  std::vector<char*> arguments;
  for (std::string& argument : command) arguments.push_back(argument.data());
  arguments.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &signal_mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t child = 0;
  const int error =
      posix_spawn(&child, arguments[0], nullptr, &attributes, arguments.data(), environ);
  posix_spawnattr_destroy(&attributes);

  if (error != 0) {
    throw LaunchError{ExitCode::kInstallerFailed,
                      "Cannot start " + command[0] + ": " + ZORInsSys::GetErrnoMessage(error)};
  }
  return child;
}

// Returns the child's wait status. `signals` must be blocked.
int WaitFor(pid_t child, const sigset_t& signals) {
  for (;;) {
    siginfo_t signal;
    if (sigwaitinfo(&signals, &signal) < 0) continue;
    int status = 0;
    if (signal.si_signo == SIGCHLD) {
      if (waitpid(child, &status, WNOHANG) == child) return status;
    } else if (signal.si_code != SI_KERNEL) {
      // What comes from the terminal has reached the child already.
      kill(child, signal.si_signo);
    }
  }
}

}  // namespace

int RunChild(std::vector<std::string> command) {
  // An ignored SIGCHLD is inherited, and would discard the child's status.
  std::signal(SIGCHLD, SIG_DFL);
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGCHLD, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&signals, signal);
  sigset_t former_mask;
  sigprocmask(SIG_BLOCK, &signals, &former_mask);

  const int status = WaitFor(Spawn(command, former_mask), signals);
  if (WIFSIGNALED(status)) {
    throw LaunchError{
        ExitCode::kInstallerFailed,
        std::string{"The installer was stopped by a signal: "} + strsignal(WTERMSIG(status)) + "."};
  }
  return WEXITSTATUS(status);
}

}  // namespace launcher
