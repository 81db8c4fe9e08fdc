// Outside programs, and the conditions under which system calls fail.
#pragma once

#include <sys/resource.h>

#include <string>

namespace test {

struct CommandResult {
  int exit_code;       // -1 when the command was killed.
  std::string output;  // Standard output only.
};

// Runs a shell command to its end.
CommandResult RunCommand(const std::string& command);

// The build folder, which holds bin/, lib/ and test-bin/.
std::string BuildDir();

// Makes permission checks apply while it lives. Under root it hands `folder` and its contents to an
// unprivileged user and takes that user's effective identity; otherwise it does nothing.
class ScopedUnprivileged {
 public:
  explicit ScopedUnprivileged(const std::string& folder);
  ~ScopedUnprivileged();
  ScopedUnprivileged(const ScopedUnprivileged&) = delete;
  ScopedUnprivileged& operator=(const ScopedUnprivileged&) = delete;

 private:
  bool was_root_;
};

// Stands in for a full disk: while it lives, a write beyond `bytes` in any file fails.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit former_{};
};

}  // namespace test
