// The SHA-256 of an entry that is read in blocks, taken on a thread of its own so that hashing runs
// beside inflating and writing rather than after them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "setupbase/io/sha256.h"

// One entry at a time, from one caller thread.
class BlockDigest {
 public:
  BlockDigest();
  ~BlockDigest();
  BlockDigest(const BlockDigest&) = delete;
  BlockDigest& operator=(const BlockDigest&) = delete;

  // Hands over the next block, once the one before has been digested; so the caller may reuse the
  // memory of the block before last. `block` must stay unchanged until the next call.
  void Add(std::string_view block);
  // Waits for the last block and gives the digest of all, then starts afresh.
  std::string Finish();

 private:
  void WaitUntilDigested(std::unique_lock<std::mutex>& lock);
  void Digest();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string_view> pending_;  // Guarded by mutex_.
  bool stopping_ = false;                    // Guarded by mutex_.
  ZORInsHash::SHA256 digest_;                // The worker's while a block is pending.
  std::thread worker_;
};
