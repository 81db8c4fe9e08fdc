// SHA-256 digests (FIPS 180-4).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "setupbase/io/sha256_compress.h"

namespace ZORInsHash {

// A running digest, and a plain value that may be copied.
class SHA256 {
 public:
  SHA256() { Reset(); }
  void Reset();

  void Add(const char* data, std::size_t length);
  void Add(const std::string& text) { Add(text.data(), text.size()); }
  // Feeds a seekable stream from its start to its end, in constant memory. A stream that has
  // already failed adds nothing. Test the stream afterwards: it is bad when seeking or reading
  // failed, and the digest is then worthless.
  void Add(std::istream& stream);

  // 64 lower-case hexadecimal digits for the bytes fed so far; more may be fed afterwards.
  std::string GetHash() const;
  static std::string GetHash(const std::string& text);

 private:
  void Update(const unsigned char* data, std::size_t blocks);

  HashState state_;
  std::uint64_t length_;                            // Of everything fed.
  std::array<unsigned char, kBlockSize> buffer_{};  // The last length_ % kBlockSize bytes.
};

}  // namespace ZORInsHash
