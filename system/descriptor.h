// The owner of a file descriptor.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

// Closes its descriptor when it goes. Every call retries when a signal interrupts it, and leaves
// the reason of a failure in errno.
class ZORSysDescriptor {
 public:
  ZORSysDescriptor() = default;
  explicit ZORSysDescriptor(int descriptor) : descriptor_{descriptor} {}
  ZORSysDescriptor(ZORSysDescriptor&& other) noexcept : descriptor_{other.release()} {}
  ZORSysDescriptor& operator=(ZORSysDescriptor&& other) noexcept;
  ~ZORSysDescriptor();  // Leaves errno alone.

  // Takes the flags of open(2) and adds O_CLOEXEC. The result is empty on failure.
  static ZORSysDescriptor Open(const char* path, int flags, mode_t mode = 0666);
  // Opens a regular file for reading, links followed. Anything else is refused with EINVAL, without
  // waiting for the writer that a pipe would need.
  static ZORSysDescriptor OpenRegularFile(const char* path);

  explicit operator bool() const { return descriptor_ >= 0; }
  int get() const { return descriptor_; }
  int release() { return std::exchange(descriptor_, -1); }

  // False when the system reports an error, which may be that of an earlier write.
  bool Close();

  // One read: the number of bytes, 0 at the end, -1 on failure.
  ssize_t Read(void* buffer, std::size_t size) const;
  // What is left up to the end of the file; nothing when a read fails.
  std::optional<std::string> ReadToEnd() const;
  // False unless all `size` bytes were read; errno is ENODATA when the file ends before.
  bool ReadAllAt(void* buffer, std::size_t size, std::uint64_t offset) const;

  bool WriteAll(const void* bytes, std::size_t size) const;
  bool WriteAllAt(const void* bytes, std::size_t size, std::uint64_t offset) const;

  std::optional<std::uint64_t> Size() const;

 private:
  int descriptor_ = -1;
};
