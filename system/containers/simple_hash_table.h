// A hashed set of untyped items that can also be visited by position.
#pragma once

#include <vector>

// Owns no item and takes no lock. Positions follow the order of insertion, except that a removal
// moves the last item into the hole.
class VEKSysSimpleHashTable {
 public:
  using HashFunction = unsigned (*)(void* item);
  using CompareFunction = int (*)(void* stored, void* probe);  // Nonzero when equal.

  // `size` is the number of items expected; the table grows and shrinks by itself.
  VEKSysSimpleHashTable(int size, HashFunction hash, CompareFunction compare);

  // The callbacks for items that are told apart by their address.
  static unsigned HashAddress(void* item);
  static int CompareAddresses(void* stored, void* probe);

  // 1 when stored, 0 when an equal item is there already, -1 without memory.
  int Insert(void* item);
  // The equal item that was there already, else `item`; null without memory.
  void* InsertAndReturn(void* item);
  // The item removed, or null.
  void* Remove(void* key);
  void RemoveAll();

  // The searches answer null when there is no such item.
  void* Locate(void* key) const;
  void* KeyLocate(unsigned hash) const;
  void* NextWithSameKey(void* item) const;
  // The item at the following position; for null, the first.
  void* Next(void* item) const;
  void* Get(int position) const;
  int Size() const { return static_cast<int>(cells_.size()); }

  // Rebuilds with about `size` buckets, or twice as many as now for less than 1. 0, or -1 without
  // memory.
  int Rehash(int size);

 private:
  static constexpr int kNone = -1;

  struct Cell {
    void* item;
    int next;  // The position of the next item of the same bucket.
  };

  int BucketCount() const { return static_cast<int>(heads_.size()); }
  int PositionOf(void* key) const;
  void* FirstWithHash(int position, unsigned hash) const;
  int& LinkTo(int position, void* item);

  HashFunction hash_;
  CompareFunction compare_;
  std::vector<int> heads_;
  std::vector<Cell> cells_;
};
