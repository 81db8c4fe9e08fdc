// A volume's directory, read once and shared by threads that read its entries side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/zip/entry_stream.h"
#include "setupbase/io/file_descriptor.h"
#include "system/result.h"

// Immutable once open, so any number of ZipEntryReaders may use it at once: they read with
// positional reads on its one descriptor. Unlike VEKSysZipFile it learns no entry's time or mode,
// which a volume's file list holds, and so costs no time-zone lookup for each entry.
class ZipVolumeIndex {
 public:
  // Null when the archive cannot be opened or read, or holds anything beyond what the index reads:
  // a comment, several disks, encrypted entries, methods other than storing and deflating. Such an
  // archive is for VEKSysZipFile.
  static std::shared_ptr<const ZipVolumeIndex> Open(const std::string& path);

  bool Has(std::string_view name) const { return places_.contains(name); }
  // The size of the entry's content; nothing for a name that the volume lacks.
  std::optional<std::uint64_t> SizeOf(std::string_view name) const;

 private:
  friend class ZipEntryReader;

  struct Place {
    bool deflated;
    std::uint32_t crc;
    std::uint64_t size;
    std::uint64_t stored_size;
    std::uint64_t offset;  // Of the local header.
  };

  ZipVolumeIndex() = default;
  bool Read(const std::string& path);

  std::string path_;  // For messages.
  ZORInsIO::FileDescriptor file_;
  std::uint64_t file_size_ = 0;
  std::string directory_;  // Holds the names that the places are found by.
  std::unordered_map<std::string_view, Place> places_;
};

// Reads one entry at a time; one to each thread. The index must outlive the reading of the entry.
class ZipEntryReader {
 public:
  // kZipNotFound for a name that the volume lacks, kZipCorrupt for a local header that does not
  // fit.
  HRESULT Open(const ZipVolumeIndex& index, std::string_view name);
  // As VEKSysZipFile::ReadBufferInZip.
  HRESULT Read(std::span<char> buffer, std::size_t* count);

 private:
  const ZipVolumeIndex* index_ = nullptr;
  zip_io::EntryStream content_;
  std::uint64_t position_ = 0;  // Of the next stored byte.
};
