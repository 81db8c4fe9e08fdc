// An owned file descriptor, with reads and writes that finish what they start.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ZORInsIO {

// For files whose content may hold passwords: only the owner reads and writes them.
inline constexpr mode_t kPrivateMode = 0600;

// Owns the descriptor of a file, pipe or socket. Failures are returned, with the reason in errno,
// so that each caller words its own error. Interrupted calls are repeated.
class FileDescriptor {
 public:
  // Holds nothing when `descriptor` is negative.
  explicit FileDescriptor(int descriptor) : descriptor_{descriptor} {}
  FileDescriptor() = default;
  FileDescriptor(FileDescriptor&& other) noexcept : descriptor_{other.Release()} {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  // Closes without a report and leaves errno alone. After writing, call Close instead.
  ~FileDescriptor();

  // As open(2), but child programs never inherit the result. Holds nothing on failure.
  static FileDescriptor Open(const std::string& path, int flags, mode_t mode = 0666);

  // Creates a new file for writing in place of whatever stands at `path`, without following a link
  // that someone may have put there. For temporary files with a predictable name. For root the
  // folders on the way are walked by the rule of resolution.h.
  static FileDescriptor CreateAfresh(const std::string& path, mode_t mode);
  // As Open, for a file of the administrator's that is written where it stands: a link at `path`
  // is followed only when the running user or root made it, and for root only by the rule of
  // resolution.h, which also walks the folders on the way. Another user's link, which could steer
  // the write into any file that the running user may write, fails with ELOOP; a folder on the way
  // that the rule refuses throws.
  static FileDescriptor OpenFollowingOwnLink(const std::string& path, int flags,
                                             mode_t mode = 0666);
  // Whether a character device or a named pipe stands at `path`, as /dev/null does, a link at its
  // name followed by the rule of resolution.h (a link that the rule refuses leads to none). Output
  // sent there is written into it, as a shell's redirection does: the device is never replaced by
  // a file, nor recorded as one. Running as root, one that another user put into a folder that
  // others may write throws the refusal, as root's output would be hers to read.
  static bool LeadsToStream(const std::string& path);
  // That device or pipe, opened for writing without creating or truncating anything, and without
  // waiting for a pipe's reader: nothing, with the reason in errno, when none stands there or no
  // one reads the pipe. Its writes then wait for the reader, as through a redirection.
  static FileDescriptor OpenStream(const std::string& path);

  explicit operator bool() const { return descriptor_ >= 0; }
  int Get() const { return descriptor_; }
  // Hands the descriptor to the caller.
  int Release() { return std::exchange(descriptor_, -1); }
  // Some file systems report a failed write only here. True when nothing was held.
  bool Close();

  // One read: the number of bytes, 0 at the end, -1 on failure.
  ssize_t ReadSome(void* buffer, std::size_t size) const;
  // As ReadSome, but gives fewer than `size` bytes only at the end of the file.
  ssize_t ReadFully(void* buffer, std::size_t size) const;
  // As ReadFully, at `offset` and without moving the file position, so that threads may share
  // the descriptor.
  ssize_t ReadFullyAt(void* buffer, std::size_t size, off_t offset) const;
  std::optional<std::string> ReadToEnd() const;
  // `written`, when given, counts what reached the file, also when the write fails.
  [[nodiscard]] bool WriteAll(std::string_view data, std::size_t* written = nullptr) const;
  // As WriteAll, at `offset` and without moving the file position.
  [[nodiscard]] bool WriteAllAt(std::string_view data, off_t offset) const;
  // As fsync(2). A file system that cannot sync at all is no failure.
  bool Sync() const;

 private:
  int descriptor_ = -1;
};

}  // namespace ZORInsIO
