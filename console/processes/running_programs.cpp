#include "console/processes/running_programs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "setupbase/io/named_files.h"

namespace processes {
namespace {

constexpr char kProc[] = "/proc";
// What the kernel adds to the target of /proc/PID/exe once the file is gone.
constexpr std::string_view kDeletedMark = " (deleted)";
constexpr std::string_view kWindowsSuffix = ".exe";

std::string ProcPath(pid_t pid, const char* entry) {
  return std::string{kProc} + "/" + std::to_string(pid) + "/" + entry;
}

// After a failure errno says why.
std::optional<std::string> ReadLink(const std::string& path) {
  std::string target(PATH_MAX, '\0');
  const ssize_t size = readlink(path.c_str(), target.data(), target.size());
  if (size < 0) return std::nullopt;
  if (static_cast<std::size_t>(size) >= target.size()) {
    errno = ENAMETOOLONG;
    return std::nullopt;
  }
  target.resize(static_cast<std::size_t>(size));
  return target;
}

// The arguments, split at their zero bytes; nothing, with the reason in errno, when the file
// cannot be read.
std::optional<std::vector<std::string>> ReadArguments(const std::string& path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  std::string content;
  char block[4096];
  ssize_t count;
  while ((count = read(file, block, sizeof block)) > 0) content.append(block, count);
  const int error = errno;
  close(file);
  if (count < 0) {
    errno = error;
    return std::nullopt;
  }
  std::vector<std::string> arguments;
  std::istringstream split{content};
  for (std::string argument; std::getline(split, argument, '\0');) {
    if (!argument.empty()) arguments.push_back(std::move(argument));
  }
  return arguments;
}

// A process that ended meanwhile has nothing left to read; any other failure hides it.
bool IsGone(int error) { return error == ENOENT || error == ESRCH; }

// Where `path` leads, links resolved; as it is when it cannot be resolved, as a file that is gone.
std::string Resolved(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) != nullptr ? std::string{real} : path;
}

// What this user can see of a process.
struct Sight {
  // The files that the process may be running.
  std::vector<std::string> programs;
  // Relative arguments, which may name a program of the installation, where the working folder is
  // hidden.
  std::vector<std::string> unplaced;
  // The first entry of the process that could not be read, with the system's words; empty when
  // all could be.
  std::string hidden;
  bool arguments_hidden = false;
};

// A script's interpreter is the process's executable; the script stands somewhere among its
// arguments. So every word of them that names a file counts (FileWords); the arguments can only
// make the check say too much, never too little, whatever the process did to them.
//
// The files that the process may be running: its executable, and the words of its arguments that
// name a file, taken from its working folder where they are relative.
Sight LookAt(pid_t pid) {
  Sight sight;
  const auto note_hidden = [&](const char* entry) {
    if (IsGone(errno) || !sight.hidden.empty()) return;
    sight.hidden = ProcPath(pid, entry) + ": " + std::strerror(errno);
  };
  if (std::optional<std::string> executable = ReadLink(ProcPath(pid, "exe"))) {
    if (executable->ends_with(kDeletedMark))
      executable->resize(executable->size() - kDeletedMark.size());
    sight.programs.push_back(Resolved(*executable));
  } else if (errno != ENOENT) {
    // Kernel threads have no executable, and say ENOENT.
    note_hidden("exe");
  }
  const std::optional<std::string> folder = ReadLink(ProcPath(pid, "cwd"));
  const bool folder_hidden = !folder && !IsGone(errno);
  if (!folder) note_hidden("cwd");
  const std::optional<std::vector<std::string>> arguments = ReadArguments(ProcPath(pid, "cmdline"));
  if (!arguments) {
    sight.arguments_hidden = !IsGone(errno);
    note_hidden("cmdline");
    return sight;
  }
  for (const std::string& word : ZORInsIO::FileWords(*arguments, folder.value_or(""))) {
    if (folder || word.starts_with('/')) {
      if (const std::optional<std::string> path = ZORInsIO::NamedPath(word, folder.value_or("")))
        sight.programs.push_back(Resolved(*path));
    } else if (folder_hidden) {
      sight.unplaced.push_back(word);
    }
  }
  return sight;
}

bool LiesInside(const std::string& path, const std::string& folder) {
  const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
  return path.starts_with(prefix) && path.size() > prefix.size();
}

bool NameMatches(std::string_view file_name, std::string_view name) {
  if (name.empty()) return false;
  if (file_name == name) return true;
  return name.ends_with(kWindowsSuffix) &&
         file_name == name.substr(0, name.size() - kWindowsSuffix.size());
}

std::optional<pid_t> ToPid(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value <= 0) return std::nullopt;
  return static_cast<pid_t>(value);
}

std::optional<pid_t> ParentOf(pid_t pid) {
  std::ifstream status{ProcPath(pid, "status")};
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("PPid:"))
      return ToPid(line.substr(line.find_first_not_of(" \t", 5)).c_str());
  }
  return std::nullopt;
}

std::string_view FileNameOf(std::string_view path) { return path.substr(path.rfind('/') + 1); }

const std::vector<std::string> kInstallerPrograms{"conlaunch", "consetup"};

bool MatchesAny(std::string_view file_name, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (NameMatches(file_name, name)) return true;
  }
  return false;
}

// Whether what this user cannot see of the process may hide one of the programs: its whole command
// line, or the folder from which a relative argument of that name would be taken. A hidden
// executable alone hides nothing that its command line does not show: an interpreter's script, or
// the path by which the program was started, names the file.
// Another run of the installer is left out: the install lock keeps it off this installation, and
// an unprivileged user's runs, started by relative names from folders that root cannot always look
// into, would otherwise stop every commit and rollback while they last.
bool MayHide(const Sight& sight, const std::vector<std::string>& names) {
  if (sight.arguments_hidden) return true;
  for (const std::string& argument : sight.unplaced) {
    const std::string_view file_name = FileNameOf(argument);
    if (MatchesAny(file_name, names) && !MatchesAny(file_name, kInstallerPrograms)) return true;
  }
  return false;
}

}  // namespace

Findings FindRunningPrograms(const std::string& folder, const std::vector<std::string>& names,
                             const std::set<pid_t>& left_out) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing{opendir(kProc), closedir};
  if (!listing) {
    throw std::runtime_error{std::string{"Cannot read "} + kProc + ": " + std::strerror(errno)};
  }
  // The target may be given through a link; the processes name the folders that they run from.
  const std::string target = Resolved(folder);
  Findings findings;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing.get());
    if (entry == nullptr) {
      if (errno != 0) {
        throw std::runtime_error{std::string{"Cannot read the list of processes in "} + kProc +
                                 ": " + std::strerror(errno)};
      }
      break;
    }
    const std::optional<pid_t> pid = ToPid(entry->d_name);
    if (!pid || left_out.contains(*pid)) continue;
    const Sight sight = LookAt(*pid);
    const std::optional<RunningProgram> found = [&]() -> std::optional<RunningProgram> {
      for (const std::string& program : sight.programs) {
        if (!LiesInside(program, target)) continue;
        const std::string_view file_name = FileNameOf(program);
        for (const std::string& name : names) {
          if (NameMatches(file_name, name)) return RunningProgram{*pid, name, program};
        }
      }
      return std::nullopt;
    }();
    if (found) {
      findings.running.push_back(*found);
    } else if (MayHide(sight, names)) {
      findings.doubts.push_back("Cannot tell whether process " + std::to_string(*pid) +
                                " runs a program of the installation: " + sight.hidden);
    }
  }
  return findings;
}

std::set<pid_t> OwnLineage() {
  std::set<pid_t> lineage;
  for (std::optional<pid_t> pid = getpid(); pid && *pid > 0 && lineage.insert(*pid).second;)
    pid = ParentOf(*pid);
  return lineage;
}

}  // namespace processes
