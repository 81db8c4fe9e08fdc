#include "platform/descriptors/file_descriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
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

}  // namespace

std::optional<FileIdentity> FileIdentity::Of(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

HRESULT ZORSysFileDescriptor::Open(const std::string& path, Mode mode) {
  descriptor_ = ZORSysDescriptor::Open(path.c_str(), OpenFlags(mode));
  if (descriptor_) return kOk;
  if (errno == ENOENT) return kNotFound;
  return errno == EACCES ? kAccessDenied : kFail;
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
