// What goes into the secable part. That part follows the regular entries, so nothing can be put
// there before the last of them is written.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "bundles/writer/entry_data.h"
#include "bundles/writer/free_space.h"
#include "platform/bundles/bytes.h"
#include "platform/descriptors/file_descriptor.h"
#include "system/result.h"
#include "system/sync/mutex.h"

class BundleTrace;

// New secable entries, waiting in memory for the finalisation. Any thread may use it.
class HeldBackEntries {
 public:
  void Add(EntryDataPtr data);
  // Forgets the data of `entry`; false when it is not held back.
  bool Drop(const ZORSysIndexEntry* entry);
  // In the order in which they came.
  std::list<EntryDataPtr> TakeAll();

 private:
  VEKMutex mutex_;
  std::list<EntryDataPtr> entries_;
  std::unordered_map<const ZORSysIndexEntry*, std::list<EntryDataPtr>::iterator> by_index_entry_;
};

// The secable part of a reopened bundle, set aside because new regular entries overwrite it.
class OldSecablePart {
 public:
  void SetPlace(std::uint64_t offset, std::uint64_t size);
  std::uint64_t offset() const { return offset_; }
  std::uint64_t size() const { return size_; }

  // Those of its entries that were removed, at their old offsets.
  FreeSpaceList& holes() { return holes_; }

  bool FitsInMemory() const { return size_ < kMemoryLimit; }
  // Copies the part out of `file`: into memory, or else into a temporary file beside `bundle_path`.
  HRESULT Save(const ZORSysFileDescriptor& file, const std::string& bundle_path);
  HRESULT Restore(ZORSysFileDescriptor& file, std::uint64_t offset, const BundleTrace& trace) const;

 private:
  static constexpr std::uint64_t kMemoryLimit = 5'000'000;

  std::uint64_t offset_ = 0;
  std::uint64_t size_ = 0;
  FreeSpaceList holes_;
  ByteBuffer memory_copy_;
  ZORSysFileDescriptor file_copy_;
};
