// The owner of an open directory stream, behind the directory handles and the iterator.
#pragma once

#include <dirent.h>

#include <string>

#include "system/paths/directory.h"
#include "system/result.h"

class ZORSysPath;

class ZORSysDirectoryHandle {
 public:
  ZORSysDirectoryHandle() = default;
  ~ZORSysDirectoryHandle() { Close(); }
  ZORSysDirectoryHandle(const ZORSysDirectoryHandle&) = delete;
  ZORSysDirectoryHandle& operator=(const ZORSysDirectoryHandle&) = delete;

  // Both read the first entry, and answer kNotFound when there is none.
  HRESULT Open(const ZORSysPath& folder, const VEKUnicodeString& pattern,
               ZORSysPatternOptions options);
  // As openat, with `flags` added to those of a listing.
  HRESULT OpenAt(int parent, const char* name, int flags);
  HRESULT Read();
  HRESULT Close();

  int descriptor() const { return dirfd(stream_); }
  // The bytes of the listing, or null when not on an entry.
  const char* name() const { return entry_ ? entry_->d_name : nullptr; }
  bool IsOnDotEntry() const;

 private:
  DIR* stream_ = nullptr;
  const dirent* entry_ = nullptr;
  std::string pattern_;  // Empty for none.
  int match_flags_ = 0;
};
