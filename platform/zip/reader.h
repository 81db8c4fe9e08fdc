// The reading side of a zip archive.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/zip/entry.h"
#include "platform/zip/entry_stream.h"
#include "system/result.h"

namespace zip_io {

// libzip reads the directory and hands over each entry's bytes as they are stored.
class Reader {
 public:
  HRESULT Open(const std::string& path);

  bool Has(std::string_view name) const { return index_.contains(name); }
  std::vector<ZipEntry> List() const;

  HRESULT OpenEntry(std::string_view name);
  // Only after OpenEntry has succeeded.
  ZipEntry DescribeCurrent() const { return Describe(current_.index); }
  HRESULT Read(std::span<char> buffer, std::size_t* count);

 private:
  struct Closer {
    void operator()(zip_t* archive) const { zip_discard(archive); }
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
  };

  ZipEntry Describe(zip_uint64_t index) const;

  std::string path_;  // For messages.
  std::unique_ptr<zip_t, Closer> archive_;
  // By the names as stored, which the archive owns. libzip's own index takes those that are not
  // UTF-8 for another code page.
  std::unordered_map<std::string_view, zip_uint64_t> index_;

  std::unique_ptr<zip_file_t, Closer> stored_bytes_;
  zip_stat_t current_;
  EntryStream content_;
};

}  // namespace zip_io
