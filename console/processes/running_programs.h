// Finds the programs of an installation that are running, so that nothing replaces their files
// under them. Reads /proc only.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace processes {

struct RunningProgram {
  pid_t pid = 0;
  std::string name;        // As the caller gave it.
  std::string executable;  // Inside the installation folder.
};

struct Findings {
  std::vector<RunningProgram> running;
  // Why the processes that may run one of the programs could not be told apart from the others:
  // one whose command line this user may not read, or one whose command line names a program of
  // that name relative to a working folder that this user may not see. Other users' processes hide
  // so from an ordinary user.
  std::vector<std::string> doubts;
};

// The processes whose executable lies inside `folder` (an absolute path) and whose file name is one
// of `names`; a name with a final ".exe" also matches without it. A process whose executable is
// replaced or deleted since it started still counts. `left_out` are processes not to report, such
// as those that asked. A script counts by any word of its arguments that names it, wherever its
// interpreter's options put it (ZORInsIO::FileWords); so does an executable that this user may not
// see. Throws std::runtime_error, with the system's words, when the list of processes cannot be
// read whole.
Findings FindRunningPrograms(const std::string& folder, const std::vector<std::string>& names,
                             const std::set<pid_t>& left_out);

// This process and the processes above it.
std::set<pid_t> OwnLineage();

}  // namespace processes
