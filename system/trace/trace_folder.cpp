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

constexpr uid_t kRoot = 0;

bool IsOurs(const struct stat& status) { return status.st_uid == geteuid(); }

bool IsWritableByOthers(const struct stat& status) { return (status.st_mode & S_IWOTH) != 0; }

// A folder found in place counts only when it is a real folder of ours: in a shared base such as
// /tmp, another user could have put a link to elsewhere under the predictable name.
bool MakePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), S_IRWXU) == 0) return true;
  struct stat status;
  return errno == EEXIST && lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         IsOurs(status);
}

bool IsTrustedOptionFile(const struct stat& file, const struct stat& folder) {
  const bool others_may_change =
      IsWritableByOthers(file) || (IsWritableByOthers(folder) && (file.st_mode & S_IWGRP) != 0);
  return S_ISREG(file.st_mode) && (IsOurs(file) || file.st_uid == kRoot) && !others_may_change;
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

ZORSysDescriptor OpenOptionFile(const std::string& path) {
  const std::string folder = std::filesystem::path{path}.parent_path();
  // Without O_NONBLOCK a pipe put in place of the file would hold the process at the open.
  ZORSysDescriptor file = ZORSysDescriptor::Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  struct stat file_status, folder_status;
  if (!file || fstat(file.get(), &file_status) != 0 ||
      stat(folder.empty() ? "." : folder.c_str(), &folder_status) != 0 ||
      !IsTrustedOptionFile(file_status, folder_status))
    return {};
  return file;
}

void RemoveTraceFileIfEmpty(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
    unlink(path.c_str());
}
