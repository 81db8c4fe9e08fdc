// An entry's content deflated ahead of adding it to an archive.
#pragma once

#include <cstdint>
#include <string>

#include "setupbase/io/file_descriptor.h"

namespace zip_io {

// In memory, or in a file of its own.
struct Deflated {
  std::uint32_t crc = 0;
  std::uint64_t read = 0;  // Bytes of content.
  std::string bytes;
  ZORInsIO::FileDescriptor file;  // Holds the bytes instead, when it is open.
  std::uint64_t size = 0;         // Of the deflated bytes.
};

}  // namespace zip_io
