// Keeps two installer processes of one machine from claiming the same thing, such as a port.
#pragma once

#include <string>

#include "setupbase/io/file_descriptor.h"

// A record lock on the file "ZORIns_<SHA-256 of the name>.lock" in the temporary folder. It
// excludes other processes only, and ends with the process at the latest.
class ZORInsLock {
 public:
  // Not held yet.
  explicit ZORInsLock(const std::string& name);
  ZORInsLock(ZORInsLock&& other) noexcept;
  ZORInsLock& operator=(ZORInsLock&& other) noexcept;
  ~ZORInsLock();

  // Does not wait. False when another process holds the lock or its file cannot be made.
  bool Lock();
  void Unlock();

 private:
  std::string file_name_;
  std::string path_;
  ZORInsIO::FileDescriptor file_;  // Open while the lock is held.
};
