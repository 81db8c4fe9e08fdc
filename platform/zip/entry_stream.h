// The content of one zip entry, inflated from its stored bytes and checked against its CRC.
#pragma once

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/zip/entry.h"
#include "platform/zip/format.h"
#include "system/result.h"

namespace zip_io {

// Whoever owns it brings the stored bytes, through a source that fills a whole buffer or fails:
// HRESULT source(std::span<char>). ISA-L inflates them, about twice as fast as libzip would.
class EntryStream {
 public:
  void Start(bool deflated, std::uint64_t stored_size, std::uint64_t size, std::uint32_t crc) {
    deflated_ = deflated;
    stored_left_ = stored_size;
    content_left_ = size;
    expected_crc_ = crc;
    crc_ = 0;
    open_ = true;
    isal_inflate_init(&inflater_);
  }
  void Stop() { open_ = false; }
  bool IsOpen() const { return open_; }

  // Fills the buffer, or gives all that is left: `count` is 0 at the end. The read that reaches
  // the end checks the CRC and gives kZipCorrupt for a mismatch. A failure stops the stream.
  template <typename Source>
  HRESULT Read(std::span<char> buffer, std::size_t* count, Source& source) {
    *count = 0;
    if (!open_) return kZipNotOpen;
    buffer = buffer.first(std::min<std::uint64_t>({buffer.size(), content_left_, UINT32_MAX}));
    HRESULT result = deflated_ ? Inflate(buffer, source) : ReadStored(buffer, source);
    if (Succeeded(result)) {
      crc_ = UpdateCrc(crc_, {buffer.data(), buffer.size()});
      content_left_ -= buffer.size();
      if (content_left_ == 0 && crc_ != expected_crc_) result = kZipCorrupt;
    }
    if (Failed(result)) open_ = false;
    if (Succeeded(result)) *count = buffer.size();
    return result;
  }

 private:
  template <typename Source>
  HRESULT ReadStored(std::span<char> buffer, Source& source) {
    if (buffer.size() > stored_left_) return kZipCorrupt;
    if (const HRESULT result = source(buffer); Failed(result)) return result;
    stored_left_ -= buffer.size();
    return kOk;
  }

  template <typename Source>
  HRESULT Inflate(std::span<char> buffer, Source& source) {
    inflater_.next_out = reinterpret_cast<std::uint8_t*>(buffer.data());
    inflater_.avail_out = buffer.size();
    while (inflater_.avail_out != 0) {
      if (inflater_.avail_in == 0 && stored_left_ != 0) {
        const std::span<char> input{input_.data(),
                                    std::min<std::uint64_t>(input_.size(), stored_left_)};
        if (const HRESULT result = ReadStored(input, source); Failed(result)) return result;
        inflater_.next_in = reinterpret_cast<std::uint8_t*>(input.data());
        inflater_.avail_in = input.size();
      }
      const std::uint64_t room_before = std::uint64_t{inflater_.avail_in} + inflater_.avail_out;
      if (isal_inflate(&inflater_) != ISAL_DECOMP_OK) return kZipCorrupt;
      // Standing still means that the stream has ended, or broken off, before the entry's end.
      if (std::uint64_t{inflater_.avail_in} + inflater_.avail_out == room_before) {
        return kZipCorrupt;
      }
    }
    return kOk;
  }

  bool open_ = false;
  bool deflated_ = false;
  std::uint64_t stored_left_ = 0;
  std::uint64_t content_left_ = 0;
  std::uint32_t expected_crc_ = 0;
  std::uint32_t crc_ = 0;
  inflate_state inflater_;
  std::array<char, 128 * 1024> input_;
};

}  // namespace zip_io
