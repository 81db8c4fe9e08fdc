#include "tests/support/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "setupbase/io/trust.h"

namespace fs = std::filesystem;

namespace test {

CommandResult RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error{"Cannot run " + command};
  std::string output;
  std::array<char, BUFSIZ> block;
  while (const size_t size = fread(block.data(), 1, block.size(), pipe)) {
    output.append(block.data(), size);
  }
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::move(output)};
}

std::string BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

ScopedUnprivileged::ScopedUnprivileged(const std::string& folder) : was_root_{geteuid() == 0} {
  if (!was_root_) return;
  constexpr uid_t kNobody = 65534;
  bool done = chown(folder.c_str(), kNobody, kNobody) == 0;
  for (const auto& entry : fs::recursive_directory_iterator{folder}) {
    done = done && lchown(entry.path().c_str(), kNobody, kNobody) == 0;
  }
  if (!done || setegid(kNobody) != 0 || seteuid(kNobody) != 0) {
    throw std::runtime_error{"Cannot give up root's rights"};
  }
  ZORInsIO::ForgetRunningUser();
}

ScopedUnprivileged::~ScopedUnprivileged() {
  if (was_root_ && (seteuid(0) != 0 || setegid(0) != 0)) std::abort();
  ZORInsIO::ForgetRunningUser();
}

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  getrlimit(RLIMIT_FSIZE, &former_);
  const rlimit limit{bytes, former_.rlim_max};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error{"Cannot limit file sizes"};
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &former_); }

}  // namespace test
