// ZORAdmProcessesMgt FOLDER: exits with 1 when a program of the installation in FOLDER runs under
// one of the names in ZORNotProcessCheck1 to ZORNotProcessCheck8, and names each on standard error;
// 0 when none does; 2 when it cannot tell, saying why: the list of processes cannot be read, or a
// process that may run one of them hides what it runs from this user.
#include <iostream>
#include <string>
#include <vector>

#include "console/processes/running_programs.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/path.h"

namespace {

enum ExitCode { kNoneRuns = 0, kSomeRun = 1, kCannotTell = 2 };
// The built-in media gives ZORNotProcessCheck0 the desktop shell of another system, which runs as
// no program of an installation here.
constexpr int kFirstName = 1;
constexpr int kLastName = 8;

std::vector<std::string> NamesToCheck() {
  std::vector<std::string> names;
  for (int number = kFirstName; number <= kLastName; ++number) {
    std::string name = ZORInsEnv::GetEnv("ZORNotProcessCheck" + std::to_string(number));
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !ZORInsIO::Path{argv[1]}.IsAbsolute()) {
    std::cerr << "Usage: ZORAdmProcessesMgt INSTALLATION_FOLDER (an absolute path)\n";
    return kCannotTell;
  }
  try {
    const std::string folder = ZORInsIO::Path::CleanPath(argv[1]);
    const auto [running, doubts] =
        processes::FindRunningPrograms(folder, NamesToCheck(), processes::OwnLineage());
    for (const processes::RunningProgram& program : running)
      std::cerr << program.name << " (process " << program.pid << "): " << program.executable
                << '\n';
    if (!running.empty()) return kSomeRun;
    for (const std::string& doubt : doubts) std::cerr << "ZORAdmProcessesMgt: " << doubt << '\n';
    return doubts.empty() ? kNoneRuns : kCannotTell;
  } catch (const std::exception& error) {
    std::cerr << "ZORAdmProcessesMgt: " << error.what() << '\n';
    return kCannotTell;
  }
}
