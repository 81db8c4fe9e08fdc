// The content hash by which media.db knows a file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ZORInsIO {
class FileDescriptor;
}

// Keeps one buffer for all the files it reads.
class FileHasher {
 public:
  // SHA-256 in lower-case hexadecimal. Nothing unless a regular file could be read to its end: a
  // pipe or a device might have none; nothing either once `stop` is requested.
  std::optional<std::string> Hash(const std::string& path, const std::stop_token& stop = {});
  // As Hash, and `permission_bits` receives those of the file read, set-id bits included.
  std::optional<std::string> Hash(const std::string& path, mode_t& permission_bits,
                                  const std::stop_token& stop = {});
  // As Hash, of a file that the caller opened; after a failed read errno says why.
  std::optional<std::string> Hash(const ZORInsIO::FileDescriptor& file, mode_t& permission_bits,
                                  const std::stop_token& stop = {});

 private:
  static constexpr std::size_t kBlockSize = 128 * 1024;

  std::vector<char> block_ = std::vector<char>(kBlockSize);
};
