// What goes into the secable part. That part follows the regular entries, so nothing can be put
// there before the last of them is written.
#pragma once

#include <cstdint>
#include <list>
#include <unordered_map>

#include "bundles/writer/entry_data.h"
#include "bundles/writer/free_space.h"
#include "platform/bundles/bytes.h"
#include "platform/descriptors/file_descriptor.h"
#include "system/result.h"
#include "system/sync/mutex.h"

class BundleTrace;
class WorkingFile;

// New secable entries, waiting for the finalisation. Their bytes wait in a file beside the bundle,
// so that they take no memory however many there are. Any thread may use it.
class HeldBackEntries {
 public:
  struct Held {
    EntryDataPtr data;  // Without its bytes.
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
  };

  // Moves the bytes of `data` out of memory, into a scratch file beside `bundle`.
  HRESULT Add(EntryDataPtr data, const WorkingFile& bundle);
  // Forgets the data of `entry`; false when it is not held back.
  bool Drop(const ZORSysIndexEntry* entry);
  // In the order in which they came, still without their bytes.
  std::list<Held> TakeAll();
  // Gives `held` its bytes back.
  HRESULT Restore(Held& held) const;

 private:
  HRESULT Reserve(Held& held, const WorkingFile& bundle);

  VEKMutex mutex_;
  ZORSysFileDescriptor file_;
  bool file_created_ = false;
  std::uint64_t file_end_ = 0;
  std::list<Held> entries_;
  std::unordered_map<const ZORSysIndexEntry*, std::list<Held>::iterator> by_index_entry_;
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
  // Copies the part out of the working file of `bundle`: into memory, or else into a scratch file
  // beside it.
  HRESULT Save(const WorkingFile& bundle);
  HRESULT Restore(ZORSysFileDescriptor& file, std::uint64_t offset, const BundleTrace& trace) const;

 private:
  static constexpr std::uint64_t kMemoryLimit = 5'000'000;

  std::uint64_t offset_ = 0;
  std::uint64_t size_ = 0;
  FreeSpaceList holes_;
  ByteBuffer memory_copy_;
  ZORSysFileDescriptor file_copy_;
};
