// The bytes of an entry on their way to the file, and the count of the memory they take.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/bundles/bytes.h"

class BundleTrace;
class ZORSysIndexEntry;

// The memory held by the entries in flight. Any thread may use it.
class BufferAccount {
 public:
  explicit BufferAccount(const BundleTrace& trace) : trace_{trace} {}

  // Returns once the total is within the limit, or once the jobs hold none of it: the rest is
  // held by entries that the caller has not closed, and waiting would not free it.
  void WaitForRoom();

 private:
  friend class BufferCharge;
  static constexpr long long kLimit = 1'000'000'000;

  // `in_jobs` is the part of `size` that jobs hold.
  void Add(std::int64_t size, std::int64_t in_jobs);

  const BundleTrace& trace_;
  std::mutex mutex_;
  std::condition_variable given_back_;
  long long total_ = 0;
  long long in_jobs_ = 0;
};

// One entry's share of an account, given back at the latest when the object goes.
class BufferCharge {
 public:
  BufferCharge() = default;
  ~BufferCharge() { Release(); }
  BufferCharge(const BufferCharge&) = delete;
  BufferCharge& operator=(const BufferCharge&) = delete;

  void Set(BufferAccount& account, std::int64_t size);
  // From now on, the jobs free the entry's memory.
  void HandToJobs();
  // Gives back what is above `size`, once the entry needs less.
  void Lower(std::int64_t size);
  void Release();
  bool IsSet() const { return account_ != nullptr; }

 private:
  std::int64_t InJobs(std::int64_t size) const { return in_jobs_ ? size : 0; }

  BufferAccount* account_ = nullptr;
  std::int64_t size_ = 0;
  bool in_jobs_ = false;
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
