// The holes that removed entries leave in a bundle, and how closing them moves everything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "system/result.h"

class ZORSysFileDescriptor;

class FreeSpaceList {
 public:
  // An empty hole is ignored: it shares its offset with the next entry and would hide that one's.
  void Add(std::uint64_t offset, std::uint64_t size);
  // Adds the holes of `other`, each `shift` bytes further on.
  void AddShifted(const FreeSpaceList& other, std::uint64_t shift);

  const std::map<std::uint64_t, std::uint64_t>& size_by_offset() const { return size_by_offset_; }

 private:
  std::map<std::uint64_t, std::uint64_t> size_by_offset_;
};

// The closing of a list's holes in a file whose data ends at `end_offset`.
class Compaction {
 public:
  Compaction(const FreeSpaceList& holes, std::uint64_t end_offset);

  // Where the byte at `offset` lies afterwards.
  std::uint64_t NewOffset(std::uint64_t offset) const;

  // Moves the bytes between the holes down.
  HRESULT MoveContent(ZORSysFileDescriptor& file) const;

 private:
  struct Hole {
    std::uint64_t begin;
    std::uint64_t end;
    std::uint64_t closed;  // The size of this hole and of all before it.
  };

  std::vector<Hole> holes_;
  std::uint64_t end_offset_;
};
