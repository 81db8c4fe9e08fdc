// Why the launcher could not run the installer, and the exit code that says so.
#pragma once

#include <stdexcept>
#include <string>

namespace launcher {

enum class ExitCode {
  kBadCommandLine = 1,
  kInstallerMissing = 1,
  kSpaceInInstallerPath = 12,
  kInstallerFailed = 255,
};

class LaunchError : public std::runtime_error {
 public:
  LaunchError(ExitCode code, const std::string& message) : runtime_error{message}, code_{code} {}

  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

}  // namespace launcher
