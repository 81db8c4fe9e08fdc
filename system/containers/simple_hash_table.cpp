#include "system/containers/simple_hash_table.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

constexpr int kSmallestInitialSize = 11;

// The first number from `wanted` on without a small factor, which spreads keys well enough.
int BucketCountFor(int wanted) {
  static constexpr int kSmallPrimes[] = {2, 3, 5, 7, 11, 13, 17, 19};
  const auto divides = [&wanted](int prime) { return prime < wanted && wanted % prime == 0; };
  while (std::ranges::any_of(kSmallPrimes, divides)) ++wanted;
  return wanted;
}

}  // namespace

VEKSysSimpleHashTable::VEKSysSimpleHashTable(int size, HashFunction hash, CompareFunction compare)
    : hash_{hash}, compare_{compare} {
  // The size is a hint, so a smaller table will do when memory is short.
  for (; size > kSmallestInitialSize; size /= 2)
    if (Rehash(size) == 0) return;
  heads_.assign(kSmallestInitialSize, kNone);
  cells_.reserve(kSmallestInitialSize);
}

unsigned VEKSysSimpleHashTable::HashAddress(void* item) {
  constexpr int kAlignmentBits = 3;
  return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(item) >> kAlignmentBits);
}

int VEKSysSimpleHashTable::CompareAddresses(void* stored, void* probe) { return stored == probe; }

int VEKSysSimpleHashTable::Insert(void* item) {
  if (PositionOf(item) != kNone) return 0;
  if (Size() == BucketCount() && Rehash(2 * BucketCount()) != 0) return -1;
  cells_.push_back({item, kNone});
  LinkTo(kNone, item) = Size() - 1;
  return 1;
}

void* VEKSysSimpleHashTable::InsertAndReturn(void* item) {
  const int inserted = Insert(item);
  if (inserted == 0) return Locate(item);
  return inserted > 0 ? item : nullptr;
}

void* VEKSysSimpleHashTable::Remove(void* key) {
  const int hole = PositionOf(key);
  if (hole == kNone) return nullptr;
  void* const removed = cells_[hole].item;
  LinkTo(hole, key) = cells_[hole].next;
  if (const int last = Size() - 1; hole != last) {
    LinkTo(last, cells_[last].item) = hole;
    cells_[hole] = cells_[last];
  }
  cells_.pop_back();
  if (Size() > kSmallestInitialSize && 3L * Size() < BucketCount()) Rehash(Size() + Size() / 10);
  return removed;
}

void VEKSysSimpleHashTable::RemoveAll() {
  cells_.clear();
  std::ranges::fill(heads_, kNone);
}

void* VEKSysSimpleHashTable::Locate(void* key) const { return Get(PositionOf(key)); }

void* VEKSysSimpleHashTable::KeyLocate(unsigned hash) const {
  return FirstWithHash(heads_[hash % heads_.size()], hash);
}

void* VEKSysSimpleHashTable::NextWithSameKey(void* item) const {
  const int position = item ? PositionOf(item) : kNone;
  return position == kNone ? nullptr : FirstWithHash(cells_[position].next, hash_(item));
}

void* VEKSysSimpleHashTable::Next(void* item) const {
  if (!item) return Get(0);
  const int position = PositionOf(item);
  return position == kNone ? nullptr : Get(position + 1);
}

void* VEKSysSimpleHashTable::Get(int position) const {
  return position >= 0 && position < Size() ? cells_[position].item : nullptr;
}

int VEKSysSimpleHashTable::Rehash(int size) {
  int count = BucketCountFor(size < 1 ? 2 * BucketCount() : size);
  while (count < Size()) count = BucketCountFor(2 * count);
  try {
    std::vector<int> heads(count, kNone);
    std::vector<Cell> cells;
    cells.reserve(count);
    cells.assign(cells_.begin(), cells_.end());
    heads_.swap(heads);
    cells_.swap(cells);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Linking at the head, last item first, leaves each chain in the order of the positions.
  for (int position = Size() - 1; position >= 0; --position) {
    int& head = heads_[hash_(cells_[position].item) % heads_.size()];
    cells_[position].next = head;
    head = position;
  }
  return 0;
}

int VEKSysSimpleHashTable::PositionOf(void* key) const {
  int position = heads_[hash_(key) % heads_.size()];
  while (position != kNone && !compare_(cells_[position].item, key))
    position = cells_[position].next;
  return position;
}

void* VEKSysSimpleHashTable::FirstWithHash(int position, unsigned hash) const {
  while (position != kNone && hash_(cells_[position].item) != hash)
    position = cells_[position].next;
  return Get(position);
}

// The link that leads to `position` in the chain of `item`; for kNone, the end of that chain.
int& VEKSysSimpleHashTable::LinkTo(int position, void* item) {
  int* link = &heads_[hash_(item) % heads_.size()];
  while (*link != position) link = &cells_[*link].next;
  return *link;
}
