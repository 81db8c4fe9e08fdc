#include "bundles/writer/free_space.h"

#include <algorithm>
#include <iterator>

#include "platform/descriptors/file_descriptor.h"

void FreeSpaceList::Add(std::uint64_t offset, std::uint64_t size) {
  if (size > 0) size_by_offset_.emplace(offset, size);
}

void FreeSpaceList::AddShifted(const FreeSpaceList& other, std::uint64_t shift) {
  for (const auto& [offset, size] : other.size_by_offset_) Add(offset + shift, size);
}

Compaction::Compaction(const FreeSpaceList& holes, std::uint64_t end_offset)
    : end_offset_{end_offset} {
  std::uint64_t closed = 0;
  for (const auto& [offset, size] : holes.size_by_offset())
    holes_.push_back({offset, offset + size, closed += size});
}

std::uint64_t Compaction::NewOffset(std::uint64_t offset) const {
  const auto first_not_below = std::ranges::lower_bound(holes_, offset, {}, &Hole::begin);
  return first_not_below == holes_.begin() ? offset : offset - std::prev(first_not_below)->closed;
}

HRESULT Compaction::MoveContent(ZORSysFileDescriptor& file) const {
  for (auto hole = holes_.begin(); hole != holes_.end(); ++hole) {
    const auto next = std::next(hole);
    const std::uint64_t size = (next == holes_.end() ? end_offset_ : next->begin) - hole->end;
    const HRESULT moved = file.CopyFrom(file, hole->end, size, hole->end - hole->closed);
    if (Failed(moved)) return moved;
  }
  return kOk;
}
