#include "engine/core/install_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/core/environment.h"
#include "engine/core/logs/loggers.h"
#include "setupbase/io/path.h"
#include "setupbase/io/sha256.h"
#include "setupbase/io/trust.h"

namespace {

using ZORInsIO::FileDescriptor;

void Log(const std::string& line) { ZORInsLoggers::LogLine(ZORInsLoggers::Everything, line); }

bool TryLockWhole(const FileDescriptor& file) {
  struct flock request {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  return fcntl(file.Get(), F_SETLK, &request) == 0;
}

// Why a lock file may not be relied on: another user who owns it, or may replace it, could hold it
// to block this run, or delete it to let a second run in beside this one. Empty when it may be.
std::string WhyUntrusted(const FileDescriptor& file, const std::string& path) {
  struct stat status;
  if (fstat(file.Get(), &status) != 0) return "cannot be examined";
  if (std::string why = ZORInsIO::WhyUntrusted(status, file.Get()); !why.empty()) return why;
  const std::string folder = ZORInsIO::Path{path}.GetParent().GetPath();
  const FileDescriptor opened = FileDescriptor::Open(folder, O_RDONLY | O_DIRECTORY);
  if (!opened || fstat(opened.Get(), &status) != 0) {
    return "lies in a folder that cannot be examined";
  }
  if (std::string why = ZORInsIO::WhyUntrusted(status, opened.Get()); !why.empty())
    return "lies in a folder that " + why;
  return "";
}

// Root's locks are kept out of TEMP, where any user could create the file first and so block
// every run of root's that needs it.
constexpr char kRootLockFolder[] = "/run/pellum";
constexpr uid_t kRoot = 0;

// Nothing, with the reason in the Errors log and in `refusal` (as Refusal() gives it), when the
// folder cannot be made or is not root's alone.
std::optional<std::string> RootLockFolder(std::string& refusal) {
  const auto refuse = [&](const std::string& why) -> std::optional<std::string> {
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors, "Refusing the lock folder " +
                                                      std::string{kRootLockFolder} + ": it " + why);
    refusal = '"' + std::string{kRootLockFolder} + "\" " + why;
    return std::nullopt;
  };
  if (mkdir(kRootLockFolder, S_IRWXU) != 0 && errno != EEXIST) {
    return refuse(std::string{"cannot be made ("} + std::strerror(errno) + ")");
  }
  const FileDescriptor folder =
      FileDescriptor::Open(kRootLockFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  struct stat status;
  if (!folder || fstat(folder.Get(), &status) != 0) {
    return refuse(std::string{"cannot be opened ("} + std::strerror(errno) + ")");
  }
  if (status.st_uid != kRoot) return refuse("belongs to " + ZORInsIO::DescribeUser(status.st_uid));
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) return refuse("may be entered by other users");
  return kRootLockFolder;
}

// Where the lock files of this user's runs are.
std::optional<std::string> LockFolder(std::string& refusal) {
  if (geteuid() == kRoot) return RootLockFolder(refusal);
  return GetTempFolder();
}

// Why the lock file at `path` could not be opened, with errno as the open left it: what stands
// there, when another user put it there (in a shared TEMP, a file of hers that we may not open), or
// a link, else the system's reason.
std::string WhyNotOpened(const std::string& path) {
  const int error = errno;
  struct stat status;
  if (lstat(path.c_str(), &status) == 0) {
    if (S_ISLNK(status.st_mode)) return "is a link";
    if (std::string why = ZORInsIO::WhyUntrusted(status, path); !why.empty()) return why;
  }
  return std::string{"cannot be created ("} + std::strerror(error) + ")";
}

bool IsNamedBy(const FileDescriptor& file, const std::string& path) {
  struct stat opened, named;
  return fstat(file.Get(), &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

ZORInsLock::ZORInsLock(const std::string& name)
    : file_name_("ZORIns_" + ZORInsHash::SHA256::GetHash(name)) {}

ZORInsLock::ZORInsLock(ZORInsLock&& other) noexcept = default;

ZORInsLock& ZORInsLock::operator=(ZORInsLock&& other) noexcept {
  Unlock();
  file_name_ = std::move(other.file_name_);
  path_ = std::move(other.path_);
  file_ = std::move(other.file_);
  busy_ = other.busy_;
  refusal_ = std::move(other.refusal_);
  return *this;
}

ZORInsLock::~ZORInsLock() { Unlock(); }

bool ZORInsLock::Lock() {
  Log("Locking " + file_name_);
  static const bool locks_are_off = IsSwitchOn("ZORAdmInstDebugLockInstall");
  busy_ = false;
  if (locks_are_off || file_) return true;

  refusal_.clear();
  const std::optional<std::string> folder = LockFolder(refusal_);
  if (!folder) return false;
  path_ = (ZORInsIO::Path{*folder} + (file_name_ + ".lock")).GetPath();
  while (!file_) {
    // The name is predictable and the folder shared, so a link there is an attack.
    FileDescriptor file = FileDescriptor::Open(path_, O_RDWR | O_CREAT | O_NOFOLLOW, S_IRWXU);
    const std::string why = file ? WhyUntrusted(file, path_) : WhyNotOpened(path_);
    if (!why.empty()) {
      refusal_ = '"' + path_ + "\" " + why;
      ZORInsLoggers::LogLine(ZORInsLoggers::Errors,
                             "Refusing the lock file " + path_ + ": it " + why);
      return false;
    }
    if (!TryLockWhole(file)) {
      Log("Lock already exists.");
      busy_ = true;
      return false;
    }
    // The last holder may have deleted the file since it was opened; locking that excludes nobody.
    if (IsNamedBy(file, path_)) file_ = std::move(file);
  }
  return true;
}

void ZORInsLock::Unlock() {
  if (!file_) return;
  // While it is still held: afterwards the file might be the next holder's.
  unlink(path_.c_str());
  file_.Close();
  Log("Unlocking " + file_name_);
}
