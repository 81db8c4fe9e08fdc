#include "platform/bundles/index_table.h"

#include <functional>
#include <iterator>

#include "platform/bundles/bytes.h"
#include "platform/bundles/result_codes.h"
#include "system/strings/unicode_string.h"

namespace {

constexpr std::size_t kChecksumSize = sizeof(BundleChecksum);

enum StorageFlag : std::uint8_t { kCompressed = 1, kSecable = 2, kLib = 4 };

std::string_view AsBytes(const BundleChecksum& checksum) {
  return {reinterpret_cast<const char*>(checksum.data()), checksum.size()};
}

void AppendStorage(std::string& bytes, const EntryStorage& storage) {
  AppendInteger(bytes, storage.offset);
  AppendInteger(bytes, storage.stored_size);
  AppendInteger(bytes, storage.raw_size);
  AppendInteger<std::uint8_t>(bytes, (storage.compressed ? kCompressed : 0) |
                                         (storage.secable ? kSecable : 0) |
                                         (storage.lib ? kLib : 0));
  bytes += AsBytes(storage.checksum);
}

EntryStorage TakeStorage(ByteReader& reader) {
  EntryStorage storage;
  storage.offset = reader.Take<std::uint64_t>();
  storage.stored_size = reader.Take<std::uint32_t>();
  storage.raw_size = reader.Take<std::uint32_t>();
  const auto flags = reader.Take<std::uint8_t>();
  storage.compressed = flags & kCompressed;
  storage.secable = flags & kSecable;
  storage.lib = flags & kLib;
  reader.Take(kChecksumSize).copy(reinterpret_cast<char*>(storage.checksum.data()), kChecksumSize);
  return storage;
}

// Takes the checksum off the end of `bytes` and tells whether it is that of the rest.
bool StripChecksum(std::string_view& bytes) {
  if (bytes.size() < kChecksumSize) return false;
  const std::string_view stored = bytes.substr(bytes.size() - kChecksumSize);
  bytes.remove_suffix(kChecksumSize);
  BundleChecksum checksum;
  return Succeeded(ZORSysComputeCrc(bytes, checksum)) && AsBytes(checksum) == stored;
}

}  // namespace

std::uint32_t ZORSysIndexEntry::GetFileNameHash() const {
  return VEKUnicodeString::FromUTF8(path_.name).ComputeHashKey();
}

std::size_t ZORSysBundleIndexTable::KeyHash::operator()(const Key& key) const {
  constexpr std::size_t kFolderWeight = 31;
  const std::hash<std::string_view> hash;
  return hash(key.first) * kFolderWeight + hash(key.second);
}

ZORSysIndexEntry* ZORSysBundleIndexTable::InsertIndexEntry(std::string_view name,
                                                           std::string_view folder, HRESULT* rc) {
  const std::lock_guard lock{mutex_};
  if (by_path_.contains({folder, name})) {
    *rc = kBundleEntryExists;
    return nullptr;
  }
  ZORSysIndexEntry& entry =
      entries_.emplace_back(EntryPath{std::string{folder}, std::string{name}});
  by_path_.emplace(Key{entry.path_.folder, entry.path_.name}, std::prev(entries_.end()));
  *rc = kOk;
  return &entry;
}

HRESULT ZORSysBundleIndexTable::UpdateIndexEntry(ZORSysIndexEntry& entry,
                                                 const EntryStorage& storage) {
  const std::lock_guard lock{mutex_};
  if (entry.complete_) return kFail;
  entry.storage_ = storage;
  entry.complete_ = true;
  return kOk;
}

HRESULT ZORSysBundleIndexTable::RemoveEntry(ZORSysIndexEntry** entry) {
  const std::lock_guard lock{mutex_};
  if (*entry == nullptr) return kFail;
  const auto found = by_path_.find({(*entry)->path_.folder, (*entry)->path_.name});
  if (found == by_path_.end() || &*found->second != *entry) return kFail;
  const auto position = found->second;
  by_path_.erase(found);
  entries_.erase(position);
  *entry = nullptr;
  return kOk;
}

HRESULT ZORSysBundleIndexTable::GetIndexEntryForName(ZORSysIndexEntry** entry,
                                                     std::string_view name,
                                                     std::string_view folder) const {
  const std::lock_guard lock{mutex_};
  const auto found = by_path_.find({folder, name});
  *entry = found == by_path_.end() ? nullptr : &*found->second;
  return *entry == nullptr ? kNotFound : kOk;
}

bool ZORSysBundleIndexTable::HoldsCompleteEntry(const EntryPath& path) const {
  const std::lock_guard lock{mutex_};
  const auto found = by_path_.find({path.folder, path.name});
  return found != by_path_.end() && found->second->IsComplete();
}

std::size_t ZORSysBundleIndexTable::GetNbFile() const {
  const std::lock_guard lock{mutex_};
  return entries_.size();
}

std::vector<ZORSysIndexEntry*> ZORSysBundleIndexTable::GetEntries() {
  const std::lock_guard lock{mutex_};
  std::vector<ZORSysIndexEntry*> entries;
  entries.reserve(entries_.size());
  for (ZORSysIndexEntry& entry : entries_) entries.push_back(&entry);
  return entries;
}

void ZORSysBundleIndexTable::ShiftMarkedSecableOffset(std::uint64_t delta) {
  const std::lock_guard lock{mutex_};
  for (ZORSysIndexEntry& entry : entries_)
    if (std::exchange(entry.carried_over_secable_, false)) entry.storage_.offset += delta;
}

HRESULT ZORSysBundleIndexTable::GetSerializedBuffer(std::string* bytes) const {
  const std::lock_guard lock{mutex_};
  bytes->clear();
  AppendInteger(*bytes, static_cast<std::uint32_t>(entries_.size()));
  for (const ZORSysIndexEntry& entry : entries_) {
    if (!entry.complete_) return kFail;
    AppendStorage(*bytes, entry.storage_);
    AppendCountedText(*bytes, entry.path_.folder);
    AppendCountedText(*bytes, entry.path_.name);
  }
  BundleChecksum checksum;
  if (Failed(ZORSysComputeCrc(*bytes, checksum))) return kFail;
  *bytes += AsBytes(checksum);
  return kOk;
}

HRESULT ZORSysBundleIndexTable::Load(std::string_view bytes) {
  if (!StripChecksum(bytes)) return kFail;
  ByteReader reader{bytes};
  for (auto left = reader.Take<std::uint32_t>(); left > 0; --left) {
    const EntryStorage storage = TakeStorage(reader);
    const std::string_view folder = reader.TakeCountedText();
    const std::string_view name = reader.TakeCountedText();
    if (!reader.ok()) return kFail;

    HRESULT result;
    ZORSysIndexEntry* entry = InsertIndexEntry(name, folder, &result);
    if (Failed(result)) return kFail;
    entry->carried_over_secable_ = storage.secable;
    UpdateIndexEntry(*entry, storage);
  }
  return reader.ok() && reader.AtEnd() ? kOk : kFail;
}
