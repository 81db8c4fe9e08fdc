#include "console/launcher/child.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "console/launcher/launch_error.h"
#include "setupbase/io/system_info.h"

namespace launcher {
namespace {

// Reports, on a pipe that closes when the program starts, why it could not.
class StartReport {
 public:
  StartReport() {
    if (pipe2(ends_, O_CLOEXEC) != 0) {
      throw LaunchError{ExitCode::kInstallerFailed,
                        "Cannot start the installer: " + ZORInsSys::GetErrnoMessage(errno)};
    }
  }
  ~StartReport() {
    for (const int end : ends_) {
      if (end >= 0) close(end);
    }
  }
  StartReport(const StartReport&) = delete;
  StartReport& operator=(const StartReport&) = delete;

  // In the child, between fork and exec.
  void Send(int error) const { (void)!write(ends_[1], &error, sizeof error); }

  // In the parent: the child's reason, or 0 once its program runs.
  int Receive() {
    close(ends_[1]);
    ends_[1] = -1;
    int error = 0;
    ssize_t count = 0;
    while ((count = read(ends_[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return count == sizeof error ? error : 0;
  }

 private:
  int ends_[2] = {-1, -1};
};

// The child's side of the fork: only calls that are safe in a copy of a process.
[[noreturn]] void BecomeInstaller(char* const* arguments, const sigset_t& signal_mask,
                                  pid_t launcher, const StartReport& report) {
  // Whoever started the launcher waits for the launcher alone: when it dies, even by SIGKILL, the
  // installer stops as if asked to. A launcher that died before this line leaves nothing to run.
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
    report.Send(errno);
    _exit(127);
  }
  if (getppid() != launcher) _exit(127);
  sigprocmask(SIG_SETMASK, &signal_mask, nullptr);
  execve(arguments[0], arguments, environ);
  report.Send(errno);
  _exit(127);
}

pid_t Spawn(std::vector<std::string>& command, const sigset_t& signal_mask) {
  std::vector<char*> arguments;
  for (std::string& argument : command) arguments.push_back(argument.data());
  arguments.push_back(nullptr);

  StartReport report;
  const pid_t launcher = getpid();
  const pid_t child = fork();
  if (child == 0) BecomeInstaller(arguments.data(), signal_mask, launcher, report);
  const int error = child < 0 ? errno : report.Receive();
  if (error != 0) {
    if (child > 0) waitpid(child, nullptr, 0);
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
