// Walks the entries of one folder, without "." and "..".
#pragma once

#include <memory>

#include "system/paths/directory.h"
#include "system/paths/path.h"
#include "system/result.h"
#include "system/strings/unicode_string.h"

//   for (auto entry = folder.Begin(&result); entry != folder.End(); ++entry) {
//     entry.GetCurrentPath(path);
//   }
//
// Starting answers kOk on an entry, kFalse for an empty folder, kNotFound when a pattern matches
// nothing and kFail for what is not a folder. An iterator that failed equals the end, so callers
// that must not miss an entry advance with Next() and look at its result.
class ZORSysDirectoryIterator {
 public:
  ZORSysDirectoryIterator();
  // A copy lists the folder anew, from its first entry.
  ZORSysDirectoryIterator(const ZORSysDirectoryIterator& other);
  ZORSysDirectoryIterator& operator=(const ZORSysDirectoryIterator& other);
  ZORSysDirectoryIterator(ZORSysDirectoryIterator&& other) noexcept;
  ZORSysDirectoryIterator& operator=(ZORSysDirectoryIterator&& other) noexcept;
  ~ZORSysDirectoryIterator();

  // kOk on an entry, kNoMoreEntries at the end, or the failure of the listing.
  HRESULT Next();
  ZORSysDirectoryIterator& operator++();

  // Only iterators that come from the same path object can be equal.
  bool operator==(const ZORSysDirectoryIterator& other) const;

  HRESULT GetCurrentPath(ZORSysPath& path) const;
  HRESULT GetCurrentName(VEKUnicodeString& name) const;

 private:
  friend class ZORSysPath;
  enum class State { kFailed, kOnEntry, kAtEnd };

  HRESULT Start(const ZORSysPath& folder, const VEKUnicodeString& pattern,
                ZORSysPatternOptions options);
  HRESULT Restart();
  HRESULT SettleOnEntry(HRESULT read);

  const ZORSysPath* origin_ = nullptr;  // Compared, never followed.
  ZORSysPath folder_;
  VEKUnicodeString pattern_;
  ZORSysPatternOptions options_;
  std::unique_ptr<ZORSysDirectoryHandle> listing_;  // Open while on an entry.
  State state_ = State::kFailed;
  int delivered_ = 0;
};
