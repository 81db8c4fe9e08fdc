#include "system/descriptor.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::size_t kChunkSize = 4096;

// Calls `transfer` with the number of bytes done so far until that number reaches `size`.
template <typename Transfer>
bool TransferAll(std::size_t size, Transfer transfer) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t count = TEMP_FAILURE_RETRY(transfer(done));
    if (count == 0) errno = ENODATA;
    if (count <= 0) return false;
    done += count;
  }
  return true;
}

}  // namespace

ZORSysDescriptor& ZORSysDescriptor::operator=(ZORSysDescriptor&& other) noexcept {
  const ZORSysDescriptor former{std::exchange(descriptor_, other.release())};
  return *this;
}

ZORSysDescriptor::~ZORSysDescriptor() {
  const int error = errno;
  Close();
  errno = error;
}

ZORSysDescriptor ZORSysDescriptor::Open(const char* path, int flags, mode_t mode) {
  return ZORSysDescriptor(TEMP_FAILURE_RETRY(open(path, flags | O_CLOEXEC, mode)));
}

ZORSysDescriptor ZORSysDescriptor::OpenRegularFile(const char* path) {
  ZORSysDescriptor file = Open(path, O_RDONLY | O_NONBLOCK);
  struct stat status;
  if (!file || fstat(file.get(), &status) != 0) return {};
  if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return {};
  }
  return file;  // Reads of a regular file do not wait, whatever the flag says.
}

bool ZORSysDescriptor::Close() {
  if (descriptor_ < 0) return true;
  // close is a cancellation point, and a thread that is cancelled inside a destructor aborts.
  int state;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
  // Linux frees the descriptor even when close is interrupted, so there is nothing to retry.
  const bool closed = close(release()) == 0 || errno == EINTR;
  pthread_setcancelstate(state, nullptr);
  return closed;
}

ssize_t ZORSysDescriptor::Read(void* buffer, std::size_t size) const {
  return TEMP_FAILURE_RETRY(read(descriptor_, buffer, size));
}

std::optional<std::string> ZORSysDescriptor::ReadToEnd() const {
  std::string text;
  char chunk[kChunkSize];
  while (true) {
    const ssize_t size = Read(chunk, sizeof chunk);
    if (size < 0) return std::nullopt;
    if (size == 0) return text;
    text.append(chunk, size);
  }
}

bool ZORSysDescriptor::ReadAllAt(void* buffer, std::size_t size, std::uint64_t offset) const {
  return TransferAll(size, [&](std::size_t done) {
    return pread(descriptor_, static_cast<char*>(buffer) + done, size - done, offset + done);
  });
}

bool ZORSysDescriptor::WriteAll(const void* bytes, std::size_t size) const {
  return TransferAll(size, [&](std::size_t done) {
    return write(descriptor_, static_cast<const char*>(bytes) + done, size - done);
  });
}

bool ZORSysDescriptor::WriteAllAt(const void* bytes, std::size_t size, std::uint64_t offset) const {
  return TransferAll(size, [&](std::size_t done) {
    return pwrite(descriptor_, static_cast<const char*>(bytes) + done, size - done, offset + done);
  });
}

std::optional<std::uint64_t> ZORSysDescriptor::Size() const {
  struct stat status;
  if (fstat(descriptor_, &status) != 0) return std::nullopt;
  return status.st_size;
}
