#include "bundles/writer/secable_part.h"

#include <unistd.h>

#include <iterator>
#include <mutex>
#include <utility>

#include "bundles/trace.h"
#include "bundles/writer/working_file.h"
#include "platform/bundles/bundle_handler.h"

void HeldBackEntries::Add(EntryDataPtr data) {
  const std::lock_guard lock{mutex_};
  entries_.push_back(std::move(data));
  by_index_entry_.emplace(entries_.back()->index_entry, std::prev(entries_.end()));
}

bool HeldBackEntries::Drop(const ZORSysIndexEntry* entry) {
  const std::lock_guard lock{mutex_};
  const auto found = by_index_entry_.extract(entry);
  if (found) entries_.erase(found.mapped());
  return !found.empty();
}

std::list<EntryDataPtr> HeldBackEntries::TakeAll() {
  const std::lock_guard lock{mutex_};
  by_index_entry_.clear();
  return std::exchange(entries_, {});
}

void OldSecablePart::SetPlace(std::uint64_t offset, std::uint64_t size) {
  offset_ = offset;
  size_ = size;
}

HRESULT OldSecablePart::Save(const ZORSysFileDescriptor& file, const std::string& bundle_path) {
  if (FitsInMemory()) return ZORSysBundleRead(memory_copy_, size_, file, offset_);
  std::string path;
  const HRESULT result = CreateFileBeside(bundle_path, "", file_copy_, &path);
  unlink(path.c_str());  // The descriptor is all we need, and so not even a kill leaves it behind.
  return Succeeded(result) ? file_copy_.CopyFrom(file, offset_, size_, 0) : result;
}

HRESULT OldSecablePart::Restore(ZORSysFileDescriptor& file, std::uint64_t offset,
                                const BundleTrace& trace) const {
  trace.Info("Reading the temporary stored secable part from %s",
             FitsInMemory() ? "memory" : "file");
  trace.Info("Shifting indexes by l_ShiftToDo : %llu", TracedNumber{offset - offset_});
  trace.Info("Recopying the temporary stored secable part from memory");
  return FitsInMemory() ? file.Write(memory_copy_.view(), offset)
                        : file.CopyFrom(file_copy_, 0, size_, offset);
}
