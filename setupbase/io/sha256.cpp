#include "setupbase/io/sha256.h"

#include <endian.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <istream>

namespace ZORInsHash {
namespace {

// The fractional parts of the square roots of the first eight primes.
constexpr HashState kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::size_t kReadSize = 64 * 1024;

// A single set bit, then zeros.
constexpr char kPadding[kBlockSize] = {'\x80'};

void AppendHex(std::uint32_t word, std::string& text) {
  for (int shift = 28; shift >= 0; shift -= 4) text += "0123456789abcdef"[(word >> shift) % 16];
}

}  // namespace

void SHA256::Reset() {
  state_ = kInitialState;
  length_ = 0;
}

void SHA256::Add(const char* data, std::size_t length) {
  if (data == nullptr) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  const std::size_t buffered = length_ % kBlockSize;
  length_ += length;
  if (buffered > 0) {
    const std::size_t taken = std::min(length, kBlockSize - buffered);
    std::memcpy(buffer_.data() + buffered, bytes, taken);
    if (buffered + taken < kBlockSize) return;
    Update(buffer_.data(), 1);
    bytes += taken;
    length -= taken;
  }
  Update(bytes, length / kBlockSize);
  const std::size_t rest = length % kBlockSize;
  std::memcpy(buffer_.data(), bytes + length - rest, rest);
}

void SHA256::Add(std::istream& stream) {
  if (!stream) return;
  if (!stream.seekg(0)) return stream.setstate(std::ios::badbit);
  std::array<char, kReadSize> block;
  while (stream) {
    stream.read(block.data(), block.size());
    Add(block.data(), stream.gcount());
  }
  // Reaching the end is no failure.
  stream.clear(stream.rdstate() & std::ios::badbit);
}

std::string SHA256::GetHash() const {
  // The padding makes the message's length in bits end exactly on a block boundary.
  const std::uint64_t bits = htobe64(length_ * CHAR_BIT);
  SHA256 padded = *this;
  padded.Add(kPadding, kBlockSize - (length_ + sizeof bits) % kBlockSize);
  padded.Add(reinterpret_cast<const char*>(&bits), sizeof bits);

  std::string text;
  for (const std::uint32_t word : padded.state_) AppendHex(word, text);
  return text;
}

std::string SHA256::GetHash(const std::string& text) {
  SHA256 hash;
  hash.Add(text);
  return hash.GetHash();
}

void SHA256::Update(const unsigned char* data, std::size_t blocks) {
  static CompressFunction* const compress = SelectCompressFunction();
  compress(state_, data, blocks);
}

}  // namespace ZORInsHash
