// A bundle file opened for reading.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundles/bytes.h"
#include "platform/bundles/format.h"
#include "platform/bundles/index_table.h"
#include "platform/descriptors/file_descriptor.h"
#include "system/result.h"

// What stopped an extraction: the file or folder being written, or the entry being read, and why.
struct ExtractFailure {
  std::string path;
  int error_number = 0;  // The system's reason; 0 when the bundle itself is at fault.
};

// The file is not trusted: once OpenBundle has succeeded, every entry lies in its own part of the
// file and overlaps no other. The other members need an open bundle.
class ZORSysBundleHandlerImpl {
 public:
  // Opens a bundle of any version; kFail when the file is truncated or damaged.
  HRESULT OpenBundle(const std::string& path);
  void CloseBundle();

  const std::string& GetBundlePath() const { return path_; }
  const ZORSysFileDescriptor& GetFile() const { return file_; }
  int GetVersion() const { return header_.version; }
  std::uint64_t GetSecablePartOffset() const { return header_.secable_part_offset; }
  std::uint64_t GetListFileOffset() const { return header_.list_file_offset; }
  // List files included.
  std::size_t GetNbFilesTot() const { return index_->GetNbFile(); }

  // Replaces *table with a table of the caller's own that has room to grow.
  HRESULT GetCopyOfIndexTable(std::unique_ptr<ZORSysBundleIndexTable>* table) const;

  // Null when there is no such entry. List files are no resources.
  const ZORSysIndexEntry* FindResource(const EntryPath& path) const;
  // Every resource, in the order of the index; valid while the bundle stays open.
  std::vector<ZORSysIndexEntry*> Resources() const;

  // Fills `buffer`, which holds the entry's raw size, and checks the checksum.
  HRESULT GetContentForIndex(char* buffer, const ZORSysIndexEntry& entry) const;
  HRESULT GetContentForIndex(ByteBuffer& buffer, const ZORSysIndexEntry& entry) const;

  // Write resources under `destination`, each in its own folder: all of them, or those directly in
  // `folder` (kNotFound when there are none). If a stored name would lead outside `destination`,
  // the result is kFail and nothing is written. `failure`, which may be null, learns what failed.
  // Everything is made below the destination folder through descriptors, a link never followed:
  // `opened` is that folder, opened by the caller, or AT_FDCWD to open `destination`, which also
  // names it in messages.
  HRESULT ExtractFileAll(const std::string& destination, ExtractFailure* failure = nullptr,
                         int opened = AT_FDCWD) const;
  HRESULT ExtractFileForRelPath(const std::string& destination, std::string_view folder,
                                ExtractFailure* failure = nullptr, int opened = AT_FDCWD) const;

 private:
  HRESULT ReadHeaderAndIndex();
  HRESULT Extract(const std::vector<ZORSysIndexEntry*>& entries, const std::string& destination,
                  int opened, ExtractFailure& failure) const;

  std::string path_;
  ZORSysFileDescriptor file_;
  BundleHeader header_;
  std::unique_ptr<ZORSysBundleIndexTable> index_;
};

// Fills `buffer` with the `size` bytes at `offset` of `file`.
HRESULT ZORSysBundleRead(ByteBuffer& buffer, std::uint64_t size, const ZORSysFileDescriptor& file,
                         std::uint64_t offset);
