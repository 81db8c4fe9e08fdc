#include "bundles/writer/secable_part.h"

#include <iterator>
#include <mutex>
#include <utility>

#include "bundles/trace.h"
#include "bundles/writer/working_file.h"
#include "platform/bundles/bundle_handler.h"

HRESULT HeldBackEntries::Add(EntryDataPtr data, const WorkingFile& bundle) {
  Held held;
  held.size = data->bytes.size();
  HRESULT result = Reserve(held, bundle);
  // Written outside the lock, so that entries held back at once are written at once.
  if (Succeeded(result)) result = file_.Write(data->bytes.view(), held.offset);
  if (Failed(result)) return result;
  data->bytes = {};
  data->charge.Release();
  held.data = std::move(data);

  const std::lock_guard lock{mutex_};
  entries_.push_back(std::move(held));
  by_index_entry_.emplace(entries_.back().data->index_entry, std::prev(entries_.end()));
  return kOk;
}

HRESULT HeldBackEntries::Reserve(Held& held, const WorkingFile& bundle) {
  const std::lock_guard lock{mutex_};
  if (!file_created_) {
    const HRESULT result = bundle.CreateScratchFile(".secable", file_);
    if (Failed(result)) return result;
    file_created_ = true;
  }
  held.offset = file_end_;
  file_end_ += held.size;
  return kOk;
}

bool HeldBackEntries::Drop(const ZORSysIndexEntry* entry) {
  const std::lock_guard lock{mutex_};
  const auto found = by_index_entry_.extract(entry);
  if (found) entries_.erase(found.mapped());
  return !found.empty();
}

std::list<HeldBackEntries::Held> HeldBackEntries::TakeAll() {
  const std::lock_guard lock{mutex_};
  by_index_entry_.clear();
  return std::exchange(entries_, {});
}

HRESULT HeldBackEntries::Restore(Held& held) const {
  return ZORSysBundleRead(held.data->bytes, held.size, file_, held.offset);
}

void OldSecablePart::SetPlace(std::uint64_t offset, std::uint64_t size) {
  offset_ = offset;
  size_ = size;
}

HRESULT OldSecablePart::Save(const WorkingFile& bundle) {
  const ZORSysFileDescriptor& file = bundle.file();
  if (FitsInMemory()) return ZORSysBundleRead(memory_copy_, size_, file, offset_);
  const HRESULT result = bundle.CreateScratchFile("", file_copy_);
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
