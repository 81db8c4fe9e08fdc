// Keeps two installer processes of one machine from claiming the same thing, such as a port.
#pragma once

#include <string>

#include "setupbase/io/file_descriptor.h"

// A record lock on the file "ZORIns_<SHA-256 of the name>.lock" in the temporary folder, or for
// root in /run/pellum, which root makes 0700 and uses only while it is root's alone. It excludes
// other processes only, and ends with the process at the latest. A lock file that another user
// owns or may replace is refused: holding it would block this run, deleting it would let a second
// run in beside this one.
class ZORInsLock {
 public:
  // Not held yet.
  explicit ZORInsLock(const std::string& name);
  ZORInsLock(ZORInsLock&& other) noexcept;
  ZORInsLock& operator=(ZORInsLock&& other) noexcept;
  ~ZORInsLock();

  // Does not wait. False when another process holds the lock or its file cannot be made or trusted;
  // the reason is in the Errors log.
  bool Lock();
  // After a Lock that failed: whether another process holds the lock, rather than its file being
  // one that cannot be made or trusted.
  bool IsBusy() const { return busy_; }
  // After a Lock that failed otherwise: the file or folder that was refused and why, as
  // "\"PATH\" belongs to the user 1005".
  const std::string& Refusal() const { return refusal_; }
  void Unlock();

 private:
  std::string file_name_;
  std::string path_;
  ZORInsIO::FileDescriptor file_;  // Open while the lock is held.
  bool busy_ = false;
  std::string refusal_;
};
