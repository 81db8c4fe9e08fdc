#include "system/trace/trace_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "system/trace/time_stamp.h"

namespace {

const char* TraceBase() {
  for (const char* variable : {"VEKTraceDir", "VEKTemp"}) {
    const char* const folder = std::getenv(variable);
    if (folder && access(folder, F_OK) == 0) return folder;
  }
  const char* const current = std::getenv("PWD");
  return current ? current : "/tmp";
}

// A folder found in place counts only when it is a real folder of ours: in a shared base such as
// /tmp, another user could have put a link to elsewhere under the predictable name.
bool MakePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), S_IRWXU) == 0) return true;
  struct stat status;
  return errno == EEXIST && lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == geteuid();
}

}  // namespace

std::optional<std::string> MakeTraceFolder(bool local_time) {
  const std::string root = WithFinalSlash(TraceBase()) + "ZORSysTrace";
  char process[32];
  std::snprintf(process, sizeof process, "_P%08d_I", getpid());
  std::string folder = root + '/' + TraceFolderStamp(local_time) + process;
  if (!MakePrivateFolder(root) || !MakePrivateFolder(folder)) return std::nullopt;
  return folder;
}

std::vector<std::string> ListTraceFolder(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  for (std::filesystem::directory_iterator entry{folder, error}, end; entry != end;
       entry.increment(error))
    paths.push_back(entry->path());
  std::ranges::sort(paths);
  return paths;
}

std::string WithFinalSlash(std::string folder) {
  if (folder.ends_with('/') || folder.ends_with('\\')) folder.pop_back();
  return folder + '/';
}

ZORSysDescriptor OpenTraceFile(const std::string& path, int flags) {
  return ZORSysDescriptor::Open(path.c_str(), flags | O_CREAT | O_NOFOLLOW);
}

void RemoveTraceFileIfEmpty(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
    unlink(path.c_str());
}
