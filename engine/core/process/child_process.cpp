#include "engine/core/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>
#include <tuple>
#include <utility>

#include "engine/core/error_queue.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/system_info.h"

namespace {

using ZORInsIO::FileDescriptor;

constexpr std::string_view kForkedReport = "Forking process.\n";
constexpr std::size_t kChunkSize = 1024;
// How often to ask for the child's status on a kernel that cannot announce its end.
constexpr std::chrono::milliseconds kStatusPeriod{5};

constexpr int kHighestExitCode = 250;
constexpr std::string_view kNotFoundReport = "Execution failed: file not found.\n";

enum class StartFailure { kNotExecuted = 251, kNotFound = 252, kNoStderr = 254, kNoStdout = 255 };

struct Pipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
};

Pipe CreatePipe(const std::string& name) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    ZORInsErrorQueue::Push(name + " pipe error", ZORInsErrorQueue::Tech);
    throw ZORInsProcessLauncher::CreatePipeFailed{};
  }
  return {FileDescriptor{ends[0]}, FileDescriptor{ends[1]}};
}

[[noreturn]] void ThrowForkError(int error) {
  ZORInsErrorQueue::Push(
      "Fork error (" + std::to_string(error) + "): " + ZORInsSys::GetErrnoMessage(error),
      ZORInsErrorQueue::Tech);
  throw ZORInsProcessLauncher::CreateProcessFailed{};
}

std::vector<char*> ToNullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

[[noreturn]] void GiveUp(const FileDescriptor& report, std::string_view reason, StartFailure code) {
  std::ignore = report.WriteAll(reason);
  _exit(static_cast<int>(code));
}

// Runs in the child of a threaded process, so it must neither allocate nor take a lock.
[[noreturn]] void BecomeProgram(char** arguments, char** environment, const FileDescriptor& output,
                                const FileDescriptor& errors, const FileDescriptor& report) {
  std::ignore = report.WriteAll(kForkedReport);
  if (output && dup2(output.Get(), STDOUT_FILENO) < 0) {
    GiveUp(report, "dup2 STDOUT failed.\n", StartFailure::kNoStdout);
  }
  if (errors && dup2(errors.Get(), STDERR_FILENO) < 0) {
    GiveUp(report, "dup2 STDERR failed.\n", StartFailure::kNoStderr);
  }
  environ = environment;
  execvp(arguments[0], arguments);
  // A program that is there, but whose first line names an interpreter that is not.
  if (errno == ENOENT && std::strchr(arguments[0], '/') != nullptr &&
      access(arguments[0], F_OK) == 0) {
    GiveUp(report,
           "Execution failed: the interpreter that the first line of the program names was not "
           "found.\n",
           StartFailure::kNotFound);
  }
  if (errno == ENOENT) GiveUp(report, kNotFoundReport, StartFailure::kNotFound);
  // The system's own text, which needs no allocation.
  const char* const reason = strerrordesc_np(errno);
  std::ignore = report.WriteAll("Execution failed: ");
  std::ignore = report.WriteAll(reason ? reason : "unknown error");
  GiveUp(report, ".\n", StartFailure::kNotExecuted);
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> arguments, std::vector<std::string> environment,
                           bool capture) {
  Pipe output = capture ? CreatePipe("STDOUT") : Pipe{};
  Pipe errors = capture ? CreatePipe("STDERR") : Pipe{};
  Pipe report = CreatePipe("Infos");
  std::vector<char*> argv = ToNullTerminated(arguments);
  std::vector<char*> envp = ToNullTerminated(environment);

  // What the program changes, the folders that the file layer keeps open may not show.
  ZORInsIO::ForgetOpenedFolders();
  pid_ = fork();
  if (pid_ < 0) ThrowForkError(errno);
  if (pid_ == 0) {
    BecomeProgram(argv.data(), envp.data(), output.write_end, errors.write_end, report.write_end);
  }

  outputs_ = {std::move(output.read_end), std::move(errors.read_end)};
  report.write_end.Close();
  start_report_ = report.read_end.ReadToEnd().value_or("");
  if (WasExecuted()) {
    end_notice_ = FileDescriptor(syscall(SYS_pidfd_open, pid_, 0));
  } else {
    Reap(0);
  }
}

bool ChildProcess::WasExecuted() const { return start_report_ == kForkedReport; }

bool ChildProcess::FoundNoProgram() const { return start_report_.ends_with(kNotFoundReport); }

std::string ChildProcess::GetFailureToExecute() const {
  if (WasExecuted()) return {};
  std::string_view reason = start_report_;
  if (reason.starts_with(kForkedReport)) reason.remove_prefix(kForkedReport.size());
  while (reason.ends_with('\n')) reason.remove_suffix(1);
  return std::string{reason};
}

void ChildProcess::Poll(std::chrono::milliseconds timeout, const OutputSink& sink) {
  if (!ended_ && !end_notice_) timeout = std::min(timeout, kStatusPeriod);
  pollfd watched[] = {{outputs_[0].Get(), POLLIN, 0},
                      {outputs_[1].Get(), POLLIN, 0},
                      {end_notice_.Get(), POLLIN, 0}};
  poll(watched, std::size(watched), std::max<int>(timeout.count(), 0));

  const auto& [output, errors, end] = watched;
  if (output.revents != 0) ReadOutput(OutputType::Stdout, sink);
  if (errors.revents != 0) ReadOutput(OutputType::Stderr, sink);
  if (!ended_ && (end.revents != 0 || !end_notice_)) Reap(WNOHANG);
}

void ChildProcess::ReadOutput(OutputType type, const OutputSink& sink) {
  FileDescriptor& stream = outputs_[static_cast<int>(type)];
  std::string chunk(kChunkSize, '\0');
  chunk.resize(std::max<ssize_t>(stream.ReadSome(chunk.data(), chunk.size()), 0));
  if (chunk.empty()) stream.Close();
  sink(type, chunk);
}

void ChildProcess::CloseOutput(const OutputSink& sink) {
  for (const auto type : {OutputType::Stdout, OutputType::Stderr}) {
    FileDescriptor& stream = outputs_[static_cast<int>(type)];
    if (!stream) continue;
    stream.Close();
    sink(type, "");
  }
}

void ChildProcess::Reap(int wait_options) {
  int status = 0;
  const pid_t reaped = TEMP_FAILURE_RETRY(waitpid(pid_, &status, wait_options));
  if (reaped == 0) return;
  ended_ = true;
  end_notice_.Close();
  if (reaped == pid_ && WIFEXITED(status) && WEXITSTATUS(status) <= kHighestExitCode) {
    exit_code_ = WEXITSTATUS(status);
  }
  if (reaped == pid_ && WIFSIGNALED(status)) end_signal_ = WTERMSIG(status);
}
