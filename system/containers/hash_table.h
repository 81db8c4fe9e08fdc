// A map from C strings to untyped values, with a fixed number of buckets.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

// A subclass says how values are copied and deleted, and calls Erase in its destructor, as the
// base's cannot reach those hooks. Keys that share a bucket, and every removal, are reported on the
// standard output. Keys are never null; results are 0 or -1. Takes no lock.
class ZORSysHashTable {
 public:
  struct ZORSysHashTableEntryStruct {
    std::string key;
    void* value;
  };
  using Entry = ZORSysHashTableEntryStruct;

  // With less than one bucket every operation fails. Without `allow_collisions`, a new key is
  // refused unless it sorts before all keys of its bucket.
  ZORSysHashTable(int bucket_count, int allow_collisions);
  virtual ~ZORSysHashTable() = default;
  ZORSysHashTable(const ZORSysHashTable&) = delete;
  ZORSysHashTable& operator=(const ZORSysHashTable&) = delete;

  // Stores a copy of `value`, in place of the key's former value if it has one.
  int Add(const char* key, const void* value);
  // The same for a key that is stored already.
  int Replace(const char* key, const void* value);
  int Remove(const char* key);
  // Deletes the entries and the buckets: every later operation fails.
  int Erase();

  void* Get(const char* key);
  Entry* GetPair(const char* key);
  int GetHashSlotIndex(const char* key) const;
  void Print() const;

 protected:
  virtual void* ChildCopyItem(const void* value) const = 0;
  virtual void ChildDeleteItem(void* value) const = 0;
  // For the subclass's own use: the table never compares values.
  virtual int ChildCompareItem(const void* first, const void* second) const = 0;
  virtual std::uint64_t ChildHashFunction(const char* key) const;

 private:
  using Chain = std::list<Entry>;  // In ascending order of the keys.

  int SetValue(Entry& entry, const void* value) const;

  std::vector<Chain> buckets_;
  bool allow_collisions_;
};
