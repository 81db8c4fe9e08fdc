#include "platform/bundles/codec.h"

#include <lz4.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace {

int ClampToInt(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

}  // namespace

std::size_t ZORSysLZ4CompressBound(std::size_t raw_size) {
  return LZ4_compressBound(ClampToInt(raw_size));
}

std::size_t ZORSysLz4Compress(std::string_view raw, std::span<char> block) {
  return LZ4_compress_default(raw.data(), block.data(), ClampToInt(raw.size()),
                              ClampToInt(block.size()));
}

HRESULT ZORSysLz4Decompress(std::string_view block, std::span<char> raw) {
  const int size = LZ4_decompress_safe(block.data(), raw.data(), ClampToInt(block.size()),
                                       ClampToInt(raw.size()));
  return size >= 0 && static_cast<std::size_t>(size) == raw.size() ? kOk : kFail;
}

HRESULT ZORSysComputeCrc(std::string_view bytes, BundleChecksum& checksum) {
  // Fetched once: looking it up for each digest takes a lock that all the jobs would share.
  static const EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  const bool done = sha256 != nullptr && EVP_Digest(bytes.data(), bytes.size(), checksum.data(),
                                                    nullptr, sha256, nullptr) == 1;
  return done ? kOk : kFail;
}
