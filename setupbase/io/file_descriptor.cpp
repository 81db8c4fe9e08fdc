#include "setupbase/io/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "setupbase/io/exception.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/trust.h"

namespace ZORInsIO {
namespace {

constexpr std::size_t kReadBlockSize = 64 * 1024;

bool IsStream(const struct stat& status) {
  return S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode);
}

// The status of what stands at the entry, a link followed by the rule; false where nothing does,
// or where the rule refuses the link, which leads nowhere then.
bool Examine(const Resolved& at, struct stat& status) {
  FileDescriptor found;
  try {
    found = OpenEntry(at, O_PATH, 0, ProcessLinks::kByKernel);
  } catch (const ZORInsRefusal&) {
    return false;
  }
  return found && fstat(found.Get(), &status) == 0;
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  const FileDescriptor former{std::exchange(descriptor_, other.Release())};
  return *this;
}

FileDescriptor::~FileDescriptor() {
  const int earlier_error = errno;
  Close();
  errno = earlier_error;
}

FileDescriptor FileDescriptor::Open(const std::string& path, int flags, mode_t mode) {
  const int descriptor = TEMP_FAILURE_RETRY(open(path.c_str(), flags | O_CLOEXEC, mode));
  return FileDescriptor{descriptor};
}

FileDescriptor FileDescriptor::CreateAfresh(const std::string& path, mode_t mode) {
  const Resolved at = ResolveParent(path);
  if (at.Error() != 0) {
    errno = at.Error();
    return {};
  }
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const auto create = [&] {
    return FileDescriptor(TEMP_FAILURE_RETRY(openat(at.Folder(), at.Name(), kFlags, mode)));
  };
  FileDescriptor file = create();
  if (!file && errno == EEXIST) {
    unlinkat(at.Folder(), at.Name(), 0);
    file = create();
  }
  if (file && !DropInheritedWriters(file.Get(), mode)) return {};
  return file;
}

FileDescriptor FileDescriptor::OpenFollowingOwnLink(const std::string& path, int flags,
                                                    mode_t mode) {
  return OpenEntry(ResolveParent(path), flags, mode);
}

bool FileDescriptor::LeadsToStream(const std::string& path) {
  const Resolved at = ResolveParent(path);
  struct stat status;
  if (at.Error() != 0 || !Examine(at, status) || !IsStream(status)) return false;
  if (std::string why = at.WhyNotToChange(status); !why.empty()) RefuseUntrusted(path, why);
  return true;
}

FileDescriptor FileDescriptor::OpenStream(const std::string& path) {
  const Resolved at = ResolveParent(path);
  struct stat found;
  if (at.Error() != 0 || !Examine(at, found) || !IsStream(found)) {
    errno = at.Error() != 0 ? at.Error() : ENOENT;
    return {};
  }
  if (std::string why = at.WhyNotToChange(found); !why.empty()) RefuseUntrusted(path, why);
  FileDescriptor stream =
      OpenEntry(at, O_WRONLY | O_NONBLOCK | O_NOCTTY, 0, ProcessLinks::kByKernel);
  struct stat opened;
  if (!stream || fstat(stream.Get(), &opened) != 0) return {};
  // Or another entry took its place meanwhile.
  if (opened.st_dev != found.st_dev || opened.st_ino != found.st_ino) {
    errno = ESTALE;
    return {};
  }
  if (fcntl(stream.Get(), F_SETFL, 0) != 0) return {};
  return stream;
}

bool FileDescriptor::Close() { return !*this || close(Release()) == 0; }

ssize_t FileDescriptor::ReadSome(void* buffer, std::size_t size) const {
  return TEMP_FAILURE_RETRY(read(descriptor_, buffer, size));
}

ssize_t FileDescriptor::ReadFully(void* buffer, std::size_t size) const {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count = ReadSome(static_cast<char*>(buffer) + done, size - done);
    if (count < 0) return count;
    if (count == 0) break;
    done += count;
  }
  return static_cast<ssize_t>(done);
}

ssize_t FileDescriptor::ReadFullyAt(void* buffer, std::size_t size, off_t offset) const {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t count = TEMP_FAILURE_RETRY(
        pread(descriptor_, static_cast<char*>(buffer) + done, size - done, offset + done));
    if (count < 0) return count;
    if (count == 0) break;
    done += count;
  }
  return static_cast<ssize_t>(done);
}

std::optional<std::string> FileDescriptor::ReadToEnd() const {
  std::string content;
  std::array<char, kReadBlockSize> block;
  while (const ssize_t count = ReadSome(block.data(), block.size())) {
    if (count < 0) return std::nullopt;
    content.append(block.data(), count);
  }
  return content;
}

bool FileDescriptor::WriteAll(std::string_view data, std::size_t* written) const {
  if (written != nullptr) *written = 0;
  while (!data.empty()) {
    const ssize_t count = TEMP_FAILURE_RETRY(write(descriptor_, data.data(), data.size()));
    if (count < 0) return false;
    data.remove_prefix(count);
    if (written != nullptr) *written += count;
  }
  return true;
}

bool FileDescriptor::WriteAllAt(std::string_view data, off_t offset) const {
  while (!data.empty()) {
    const ssize_t count = TEMP_FAILURE_RETRY(pwrite(descriptor_, data.data(), data.size(), offset));
    if (count < 0) return false;
    data.remove_prefix(count);
    offset += count;
  }
  return true;
}

bool FileDescriptor::Sync() const { return fsync(descriptor_) == 0 || errno == EINVAL; }

}  // namespace ZORInsIO
