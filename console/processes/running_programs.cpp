#include "console/processes/running_programs.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace processes {
namespace {

constexpr char kProc[] = "/proc";
// What the kernel adds to the target of /proc/PID/exe once the file is gone.
constexpr std::string_view kDeletedMark = " (deleted)";
constexpr std::string_view kWindowsSuffix = ".exe";

std::string ProcPath(pid_t pid, const char* entry) {
  return std::string{kProc} + "/" + std::to_string(pid) + "/" + entry;
}

std::optional<std::string> ReadLink(const std::string& path) {
  std::string target(PATH_MAX, '\0');
  const ssize_t size = readlink(path.c_str(), target.data(), target.size());
  if (size < 0 || static_cast<std::size_t>(size) >= target.size()) return std::nullopt;
  target.resize(static_cast<std::size_t>(size));
  return target;
}

// Where `path` leads, links resolved; as it is when it cannot be resolved, as a file that is gone.
std::string Resolved(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) != nullptr ? std::string{real} : path;
}

// A script's interpreter is the process's executable; the script stands somewhere among its
// arguments, after the interpreter's options and their values, which differ from one interpreter to
// the next. So every argument that names a file counts; the arguments can only make the check say
// too much, never too little, whatever the process did to them.
//
// The files that the process may be running: its executable, and the arguments that name a file,
// taken from its working folder where they are relative. A bare name counts only where such a file
// stands in the working folder, as an interpreter started there runs it.
std::vector<std::string> ProgramsOf(pid_t pid) {
  std::vector<std::string> programs;
  if (std::optional<std::string> executable = ReadLink(ProcPath(pid, "exe"))) {
    if (executable->ends_with(kDeletedMark))
      executable->resize(executable->size() - kDeletedMark.size());
    programs.push_back(Resolved(*executable));
  }
  const std::optional<std::string> folder = ReadLink(ProcPath(pid, "cwd"));
  std::ifstream command_line{ProcPath(pid, "cmdline"), std::ios::binary};
  for (std::string argument; std::getline(command_line, argument, '\0');) {
    if (argument.empty()) continue;
    if (argument.starts_with('/')) {
      programs.push_back(Resolved(argument));
    } else if (folder) {
      const std::string path = *folder + '/' + argument;
      if (argument.find('/') != std::string::npos || access(path.c_str(), F_OK) == 0)
        programs.push_back(Resolved(path));
    }
  }
  return programs;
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

}  // namespace

std::vector<RunningProgram> FindRunningPrograms(const std::string& folder,
                                                const std::vector<std::string>& names,
                                                const std::set<pid_t>& left_out) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing{opendir(kProc), closedir};
  if (!listing) throw std::runtime_error{std::string{"Cannot read "} + kProc};
  // The target may be given through a link; the processes name the folders that they run from.
  const std::string target = Resolved(folder);
  std::vector<RunningProgram> running;
  while (const dirent* entry = readdir(listing.get())) {
    const std::optional<pid_t> pid = ToPid(entry->d_name);
    if (!pid || left_out.contains(*pid)) continue;
    // A process that ends meanwhile has nothing left to read.
    const std::optional<RunningProgram> found = [&]() -> std::optional<RunningProgram> {
      for (const std::string& program : ProgramsOf(*pid)) {
        if (!LiesInside(program, target)) continue;
        const std::string_view file_name = std::string_view{program}.substr(program.rfind('/') + 1);
        for (const std::string& name : names) {
          if (NameMatches(file_name, name)) return RunningProgram{*pid, name, program};
        }
      }
      return std::nullopt;
    }();
    if (found) running.push_back(*found);
  }
  return running;
}

std::set<pid_t> OwnLineage() {
  std::set<pid_t> lineage;
  for (std::optional<pid_t> pid = getpid(); pid && *pid > 0 && lineage.insert(*pid).second;)
    pid = ParentOf(*pid);
  return lineage;
}

}  // namespace processes
