// The bytes of an entry on their way to the file, and the count of the memory they take.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/bundles/bytes.h"

class BundleTrace;
class ZORSysIndexEntry;

// The memory held by the entries in flight. Any thread may use it.
class BufferAccount {
 public:
  explicit BufferAccount(const BundleTrace& trace) : trace_{trace} {}

  void IncreaseBufferSizeUsed(std::int64_t size);
  void DecreaseBufferSizeUsed(std::int64_t size) { total_ -= size; }
  bool IsOverLimit() const { return total_ > kLimit; }

 private:
  static constexpr long long kLimit = 1'000'000'000;

  const BundleTrace& trace_;
  std::atomic<std::int64_t> total_ = 0;
};

// One entry's share of an account, given back at the latest when the object goes.
class BufferCharge {
 public:
  BufferCharge() = default;
  ~BufferCharge() { Release(); }
  BufferCharge(const BufferCharge&) = delete;
  BufferCharge& operator=(const BufferCharge&) = delete;

  void Set(BufferAccount& account, std::int64_t size);
  // Gives back what is above `size`, once the entry needs less.
  void Lower(std::int64_t size);
  void Release();
  bool IsSet() const { return account_ != nullptr; }

 private:
  BufferAccount* account_ = nullptr;
  std::int64_t size_ = 0;
};

// Has one owner at a time: the open entry, then each job in turn.
struct ZORSysBundleEntryData {
  // Incomplete, and so safe from deletion, until the worker job has done with it.
  ZORSysIndexEntry* index_entry = nullptr;
  ByteBuffer bytes;  // Raw, until the worker job turns them into the stored form.
  BufferCharge charge;
  bool compress = false;
  bool secable = false;
  bool lib = false;
};
using EntryDataPtr = std::unique_ptr<ZORSysBundleEntryData>;
