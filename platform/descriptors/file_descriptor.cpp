#include "platform/descriptors/file_descriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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

// The reason, such as a full disk, is worth telling.
HRESULT ResultOfCall(int status) { return status == 0 ? kOk : ZORSysErrorToResult(errno); }

HRESULT ResultOfFailedOpen() {
  if (errno == ENOENT) return kNotFound;
  return errno == EACCES ? kAccessDenied : kFail;
}

bool TakeLock(const ZORSysDescriptor& file) { return flock(file.get(), LOCK_EX | LOCK_NB) == 0; }

// The folder that holds `name`, for a call that makes an entry there.
std::string FolderPart(const std::string& name) {
  const std::size_t end = name.rfind('/');
  if (end == std::string::npos) return ".";
  return end == 0 ? "/" : name.substr(0, end);
}

// Made without a name, and linked to `name` once it is locked; not every file system can.
ZORSysDescriptor CreateUnnamedLockedIn(int folder, const std::string& name, mode_t permissions) {
  ZORSysDescriptor file(TEMP_FAILURE_RETRY(
      openat(folder, FolderPart(name).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, permissions)));
  if (!file || !TakeLock(file)) return {};
  const std::string self = "/proc/self/fd/" + std::to_string(file.get());
  return linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0
             ? std::move(file)
             : ZORSysDescriptor{};
}

// Elsewhere, the file stands for a moment under a name of its own beside `name`.
ZORSysDescriptor CreateNamedLocked(int folder, const std::string& name, mode_t permissions) {
  static std::atomic<unsigned> created = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string own = name + "." + std::to_string(getpid()) + "-" + std::to_string(created++);
    ZORSysDescriptor file(TEMP_FAILURE_RETRY(openat(
        folder, own.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions)));
    if (!file && errno == EEXIST) continue;  // Left by a killed process that had our number.
    const bool linked =
        file && TakeLock(file) && linkat(folder, own.c_str(), folder, name.c_str(), 0) == 0;
    const int error = errno;
    if (file) unlinkat(folder, own.c_str(), 0);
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
  return OpenAt(AT_FDCWD, path, mode);
}

HRESULT ZORSysFileDescriptor::OpenAt(int folder, const std::string& name, Mode mode,
                                     mode_t permissions) {
  descriptor_ = ZORSysDescriptor(
      TEMP_FAILURE_RETRY(openat(folder, name.c_str(), OpenFlags(mode) | O_CLOEXEC, permissions)));
  return descriptor_ ? kOk : ResultOfFailedOpen();
}

HRESULT ZORSysFileDescriptor::CreateLockedAt(int folder, const std::string& name,
                                             mode_t permissions) {
  descriptor_ = CreateUnnamedLockedIn(folder, name, permissions);
  if (!descriptor_ && errno != EEXIST) descriptor_ = CreateNamedLocked(folder, name, permissions);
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
    if (const HRESULT read = source.Read(block.get(), count, source_offset + done); Failed(read)) {
      return read;
    }
    if (const HRESULT written = Write({block.get(), count}, offset + done); Failed(written)) {
      return written;
    }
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

HRESULT ZORSysFileDescriptor::TakePermissionsOf(const struct stat& status) {
  std::ignore = fchown(descriptor_.get(), status.st_uid, status.st_gid);
  return ResultOfCall(fchmod(descriptor_.get(), status.st_mode & ALLPERMS));
}

HRESULT ZORSysFileDescriptor::Flush() { return ResultOfCall(fsync(descriptor_.get())); }

HRESULT ZORSysFileDescriptor::Lock() {
  if (flock(descriptor_.get(), LOCK_EX | LOCK_NB) == 0) return kOk;
  return errno == EWOULDBLOCK ? kFileBusy : ZORSysErrorToResult(errno);
}
