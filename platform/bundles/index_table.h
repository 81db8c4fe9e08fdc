// The index table of a bundle: the name, place and checksum of every entry.
//
// Stored form, little-endian:
//
//   uint32      number of entries; then for each, in the order of insertion:
//     uint64      offset
//     2 x uint32  stored size, raw size
//     uint8       flags: 1 compressed, 2 secable, 4 lib
//     32 bytes    checksum of the raw bytes
//     2 x text    folder, name; each a uint32 length and that many UTF-8 bytes
//   32 bytes    checksum of all the above, without which a damaged name would pass for a good one
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/bundles/codec.h"
#include "platform/bundles/entry_path.h"
#include "system/result.h"

// Where and how the bytes of an entry are stored.
struct EntryStorage {
  std::uint64_t offset = 0;
  std::uint32_t stored_size = 0;
  std::uint32_t raw_size = 0;
  bool compressed = false;
  bool secable = false;
  bool lib = false;
  BundleChecksum checksum{};
};

// Until the entry is complete, only its names, IsComplete and GetRawSize may be asked.
class ZORSysIndexEntry {
 public:
  explicit ZORSysIndexEntry(EntryPath path) : path_{std::move(path)} {}

  const EntryPath& GetPath() const { return path_; }
  const std::string& GetFileName() const { return path_.name; }
  std::uint32_t GetFileNameHash() const;

  bool IsComplete() const { return complete_; }
  // -1 until the entry is complete.
  std::int64_t GetRawSize() const { return complete_ ? std::int64_t{storage_.raw_size} : -1; }
  std::uint32_t GetCompSize() const { return storage_.stored_size; }
  std::uint64_t GetOffset() const { return storage_.offset; }
  void SetOffset(std::uint64_t offset) { storage_.offset = offset; }
  const BundleChecksum& GetChecksum() const { return storage_.checksum; }
  bool GetIsCompressed() const { return storage_.compressed; }
  bool GetIsSecable() const { return storage_.secable; }
  bool GetIsLib() const { return storage_.lib; }

  // A secable entry that was read from a file and has not been shifted to its new place yet.
  bool IsCarriedOverSecable() const { return carried_over_secable_; }

 private:
  friend class ZORSysBundleIndexTable;

  const EntryPath path_;
  EntryStorage storage_;
  bool carried_over_secable_ = false;
  std::atomic<bool> complete_ = false;  // Set last: whoever sees it may read `storage_`.
};

// Every member may be called from any thread. An entry keeps its address until it is removed.
class ZORSysBundleIndexTable {
 public:
  // `capacity` is a hint, not a limit.
  explicit ZORSysBundleIndexTable(std::size_t capacity = 0) { by_path_.reserve(capacity); }

  // Adds an incomplete entry. Null, with kBundleEntryExists in *rc, when the name is taken.
  ZORSysIndexEntry* InsertIndexEntry(std::string_view name, std::string_view folder, HRESULT* rc);
  // Completes an entry; kFail when it is complete already.
  HRESULT UpdateIndexEntry(ZORSysIndexEntry& entry, const EntryStorage& storage);
  // Frees the entry and sets *entry to null; kFail when it is not of this table.
  HRESULT RemoveEntry(ZORSysIndexEntry** entry);

  // kNotFound when there is none.
  HRESULT GetIndexEntryForName(ZORSysIndexEntry** entry, std::string_view name,
                               std::string_view folder) const;
  // Safe even while another thread may remove that entry.
  bool HoldsCompleteEntry(const EntryPath& path) const;
  std::size_t GetNbFile() const;
  // In the order of insertion.
  std::vector<ZORSysIndexEntry*> GetEntries();

  // Moves the carried-over secable entries by `delta`, after which they are entries like any other.
  void ShiftMarkedSecableOffset(std::uint64_t delta);

  // The stored form. Fails when an entry is incomplete.
  HRESULT GetSerializedBuffer(std::string* bytes) const;
  // Adds the entries of a stored form; kFail when it is damaged.
  HRESULT Load(std::string_view bytes);

 private:
  using Key = std::pair<std::string_view, std::string_view>;  // Folder and name, held by the entry.
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };

  mutable std::mutex mutex_;
  std::list<ZORSysIndexEntry> entries_;
  std::unordered_map<Key, std::list<ZORSysIndexEntry>::iterator, KeyHash> by_path_;
};
