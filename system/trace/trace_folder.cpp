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

// The folder `name` of `base`, made for us alone unless it is there, and opened. What stands there
// counts only when it is a real folder of ours, and it is judged through the descriptor that is
// then used: in a shared base such as /tmp, another user could have put a link to elsewhere or a
// folder of hers under the predictable name, before or after it was made.
ZORSysDescriptor OpenPrivateFolder(int base, const std::string& name) {
  if (mkdirat(base, name.c_str(), S_IRWXU) != 0 && errno != EEXIST) return {};
  ZORSysDescriptor folder{static_cast<int>(TEMP_FAILURE_RETRY(
      openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)))};
  struct stat status;
  if (!folder || fstat(folder.get(), &status) != 0 || !IsOurs(status)) return {};
  return folder;
}

bool IsTrustedOptionFile(const struct stat& file, const struct stat& folder) {
  const bool others_may_change =
      IsWritableByOthers(file) || (IsWritableByOthers(folder) && (file.st_mode & S_IWGRP) != 0);
  return S_ISREG(file.st_mode) && (IsOurs(file) || file.st_uid == kRoot) && !others_may_change;
}

}  // namespace

std::optional<ZORSysTraceFolder> ZORSysTraceFolder::Make(bool local_time) {
  const ZORSysDescriptor base =
      ZORSysDescriptor::Open(WithFinalSlash(TraceBase()).c_str(), O_RDONLY | O_DIRECTORY);
  char process[32];
  std::snprintf(process, sizeof process, "_P%08d_I", getpid());
  std::string name = TraceFolderStamp(local_time) + process;
  ZORSysDescriptor root = base ? OpenPrivateFolder(base.get(), "ZORSysTrace") : ZORSysDescriptor{};
  ZORSysDescriptor folder = root ? OpenPrivateFolder(root.get(), name) : ZORSysDescriptor{};
  if (!folder) return std::nullopt;
  return ZORSysTraceFolder{std::move(root), std::move(name), std::move(folder)};
}

ZORSysTraceFolder::ZORSysTraceFolder(ZORSysDescriptor root, std::string name,
                                     ZORSysDescriptor folder)
    : root_{std::move(root)},
      name_{std::move(name)},
      folder_{std::move(folder)},
      path_{"/proc/self/fd/" + std::to_string(folder_.get())} {}

ZORSysTraceFolder::~ZORSysTraceFolder() {
  if (root_) unlinkat(root_.get(), name_.c_str(), AT_REMOVEDIR);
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
