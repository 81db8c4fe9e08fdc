// The system's side of a launch: one child process and its pipes.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/process/launcher.h"
#include "setupbase/io/file_descriptor.h"

// Destruction neither waits for the child nor stops it.
class ChildProcess {
 public:
  using OutputType = ZORInsProcessLauncher::OutputType;
  // Gets an empty chunk when the stream ends.
  using OutputSink = std::function<void(OutputType type, const std::string& chunk)>;

  // Returns once the program runs or could not be executed. It is looked for on the PATH of
  // `environment`. Without `capture` it shares the installer's output streams. Throws the
  // launcher's CreatePipeFailed or CreateProcessFailed.
  ChildProcess(std::vector<std::string> arguments, std::vector<std::string> environment,
               bool capture);

  pid_t pid() const { return pid_; }
  // What the child had to say before its program took over.
  const std::string& start_report() const { return start_report_; }
  bool WasExecuted() const;
  // Why the program could not be executed, in one line; empty once it was.
  std::string GetFailureToExecute() const;
  // Whether that was because no program stands at its path.
  bool FoundNoProgram() const;

  // Waits at most `timeout` for output or the child's end, and hands the output to `sink`.
  void Poll(std::chrono::milliseconds timeout, const OutputSink& sink);
  bool HasEnded() const { return ended_; }
  bool HasOpenOutput() const { return outputs_[0] || outputs_[1]; }
  // Ends each stream that is still open as if the child had closed it, whoever still holds it.
  void CloseOutput(const OutputSink& sink);
  // Nothing while it runs, after a signal, and for the codes that tell of a failed start.
  std::optional<int> exit_code() const { return exit_code_; }
  // The signal that ended it; nothing while it runs or once it exited.
  std::optional<int> end_signal() const { return end_signal_; }

 private:
  void ReadOutput(OutputType type, const OutputSink& sink);
  void Reap(int wait_options);

  pid_t pid_;
  std::string start_report_;
  std::array<ZORInsIO::FileDescriptor, 2> outputs_;  // By OutputType.
  ZORInsIO::FileDescriptor end_notice_;              // Readable once the child has ended.
  bool ended_ = false;
  std::optional<int> exit_code_;
  std::optional<int> end_signal_;
};
