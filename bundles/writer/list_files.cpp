#include "bundles/writer/list_files.h"

#include <iterator>

#include "platform/bundles/bytes.h"
#include "platform/bundles/format.h"

void ListFile::Add(std::string_view name, std::uint32_t hash) {
  records_.push_back({std::string{name}, hash});
  by_name_.emplace(records_.back().name, std::prev(records_.end()));
}

bool ListFile::Remove(std::string_view name) {
  const auto found = by_name_.find(name);
  if (found == by_name_.end()) return false;
  const auto record = found->second;
  by_name_.erase(found);
  records_.erase(record);
  return true;
}

HRESULT ListFile::Load(std::string_view bytes) {
  ByteReader reader{bytes};
  for (auto left = reader.Take<std::uint32_t>(); left > 0 && reader.ok(); --left) {
    const std::string_view name = reader.TakeCountedText();
    Add(name, reader.Take<std::uint32_t>());
  }
  return reader.ok() ? kOk : kFail;
}

std::string ListFile::Serialize() const {
  std::string bytes;
  AppendInteger(bytes, static_cast<std::int32_t>(records_.size()));
  for (const auto& [name, hash] : records_) {
    AppendCountedText(bytes, name);
    AppendInteger(bytes, hash);
  }
  return bytes;
}

void ListFileList::Add(const EntryPath& path, std::uint32_t name_hash) {
  lists_[ListFileNameOfFolder(path.folder)].Add(path.name, name_hash);
}

HRESULT ListFileList::Remove(const EntryPath& path) {
  const auto list = lists_.find(ListFileNameOfFolder(path.folder));
  if (list == lists_.end() || !list->second.Remove(path.name)) return kFail;
  if (list->second.empty()) lists_.erase(list);
  return kOk;
}

HRESULT ListFileList::Load(const std::string& list_name, std::string_view bytes) {
  return lists_[list_name].Load(bytes);
}
