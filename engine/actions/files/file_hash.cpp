#include "engine/actions/files/file_hash.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/sha256.h"

std::optional<std::string> FileHasher::Hash(const std::string& path, const std::stop_token& stop) {
  mode_t ignored;
  return Hash(path, ignored, stop);
}

std::optional<std::string> FileHasher::Hash(const std::string& path, mode_t& permission_bits,
                                            const std::stop_token& stop) {
  const auto file = ZORInsIO::FileDescriptor::Open(path, O_RDONLY | O_NONBLOCK);
  if (!file) return std::nullopt;
  return Hash(file, permission_bits, stop);
}

std::optional<std::string> FileHasher::Hash(const ZORInsIO::FileDescriptor& file,
                                            mode_t& permission_bits, const std::stop_token& stop) {
  struct stat status;
  if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  permission_bits = status.st_mode & ALLPERMS;
  ZORInsHash::SHA256 digest;
  while (const ssize_t count = file.ReadSome(block_.data(), block_.size())) {
    if (count < 0 || stop.stop_requested()) return std::nullopt;
    digest.Add(block_.data(), static_cast<std::size_t>(count));
  }
  return digest.GetHash();
}
