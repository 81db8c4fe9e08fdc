#include "platform/descriptors/file_descriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>

#include "system/paths/errors.h"

namespace {

constexpr std::uint64_t kCopyBlockSize = 1 << 20;

int OpenFlags(ZORSysFileDescriptor::Mode mode) {
  switch (mode) {
    case ZORSysFileDescriptor::Mode::kCreateNew:
      return O_RDWR | O_CREAT | O_EXCL;
    case ZORSysFileDescriptor::Mode::kOverwrite:
      return O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
    case ZORSysFileDescriptor::Mode::kRead:
      break;
  }
  return O_RDONLY | O_NONBLOCK;  // Opening a pipe must not wait for a writer.
}

HRESULT ResultOfCall(int status) { return status == 0 ? kOk : kFail; }

HRESULT ResultOfFailedOpen() {
  if (errno == ENOENT) return kNotFound;
  return errno == EACCES ? kAccessDenied : kFail;
}

bool TakeLock(const ZORSysDescriptor& file) { return flock(file.get(), LOCK_EX | LOCK_NB) == 0; }

// Made without a name, and linked to `path` once it is locked; not every file system can.
ZORSysDescriptor CreateUnnamedLockedIn(const std::string& folder, const std::string& path) {
  ZORSysDescriptor file = ZORSysDescriptor::Open(folder.c_str(), O_TMPFILE | O_RDWR);
  if (!file || !TakeLock(file)) return {};
  const std::string self = "/proc/self/fd/" + std::to_string(file.get());
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0
             ? std::move(file)
             : ZORSysDescriptor{};
}

// Elsewhere, the file stands for a moment under a name of its own beside `path`.
ZORSysDescriptor CreateNamedLocked(const std::string& path) {
  static std::atomic<unsigned> created = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string own = path + "." + std::to_string(getpid()) + "-" + std::to_string(created++);
    ZORSysDescriptor file = ZORSysDescriptor::Open(own.c_str(), O_RDWR | O_CREAT | O_EXCL);
    if (!file && errno == EEXIST) continue;  // Left by a killed process that had our number.
    const bool linked = file && TakeLock(file) && link(own.c_str(), path.c_str()) == 0;
    const int error = errno;
    if (file) unlink(own.c_str());
    errno = error;
    return linked ? std::move(file) : ZORSysDescriptor{};
  }
  return {};
}

}  // namespace

std::optional<FileIdentity> FileIdentity::Of(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

HRESULT ZORSysFileDescriptor::Open(const std::string& path, Mode mode) {
  descriptor_ = ZORSysDescriptor::Open(path.c_str(), OpenFlags(mode));
  return descriptor_ ? kOk : ResultOfFailedOpen();
}

HRESULT ZORSysFileDescriptor::CreateLocked(const std::string& path) {
  const std::filesystem::path name{path};
  const std::string folder = name.has_parent_path() ? name.parent_path().native() : ".";
  descriptor_ = CreateUnnamedLockedIn(folder, path);
  if (!descriptor_ && errno != EEXIST) descriptor_ = CreateNamedLocked(path);
  return descriptor_ ? kOk : ResultOfFailedOpen();
}

HRESULT ZORSysFileDescriptor::Close() { return !descriptor_ || descriptor_.Close() ? kOk : kFail; }

HRESULT ZORSysFileDescriptor::Read(void* buffer, std::uint64_t size, std::uint64_t offset) const {
  return descriptor_.ReadAllAt(buffer, size, offset) ? kOk : kFail;
}

HRESULT ZORSysFileDescriptor::Write(std::string_view bytes, std::uint64_t offset) {
  // The reason, such as a full disk, is worth telling.
  return descriptor_.WriteAllAt(bytes.data(), bytes.size(), offset) ? kOk
                                                                    : ZORSysErrorToResult(errno);
}

HRESULT ZORSysFileDescriptor::CopyFrom(const ZORSysFileDescriptor& source,
                                       std::uint64_t source_offset, std::uint64_t size,
                                       std::uint64_t offset) {
  const auto block = std::make_unique_for_overwrite<char[]>(std::min(size, kCopyBlockSize));
  for (std::uint64_t done = 0; done < size; done += kCopyBlockSize) {
    const std::uint64_t count = std::min(size - done, kCopyBlockSize);
    if (Failed(source.Read(block.get(), count, source_offset + done))) return kFail;
    if (Failed(Write({block.get(), count}, offset + done))) return kFail;
  }
  return kOk;
}

HRESULT ZORSysFileDescriptor::GetSize(std::uint64_t* size) const {
  struct stat status;
  if (fstat(descriptor_.get(), &status) != 0 || !S_ISREG(status.st_mode)) return kFail;
  *size = status.st_size;
  return kOk;
}

std::optional<FileIdentity> ZORSysFileDescriptor::GetIdentity() const {
  struct stat status;
  if (fstat(descriptor_.get(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

HRESULT ZORSysFileDescriptor::Truncate(std::uint64_t size) {
  return ResultOfCall(ftruncate(descriptor_.get(), size));
}

HRESULT ZORSysFileDescriptor::TakePermissionsOf(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return errno == ENOENT ? kOk : kFail;
  std::ignore = fchown(descriptor_.get(), status.st_uid, status.st_gid);
  return ResultOfCall(fchmod(descriptor_.get(), status.st_mode & ALLPERMS));
}

HRESULT ZORSysFileDescriptor::Flush() { return ResultOfCall(fsync(descriptor_.get())); }

HRESULT ZORSysFileDescriptor::Lock() {
  if (flock(descriptor_.get(), LOCK_EX | LOCK_NB) == 0) return kOk;
  return errno == EWOULDBLOCK ? kFileBusy : ZORSysErrorToResult(errno);
}
