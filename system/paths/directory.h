// Directory handles: the entries of one folder, one at a time, optionally filtered by a pattern.
#pragma once

#include <sys/stat.h>

#include "system/result.h"

class VEKUnicodeString;
class ZORSysDirectoryHandle;

// How a shell pattern is matched against names.
struct ZORSysPatternOptions {
  bool ignore_case = false;
  bool literal_brackets = false;

  bool operator==(const ZORSysPatternOptions&) const = default;
};

// Leaves `handle` on the first matching entry, or null after a failure: kNotFound when nothing
// matches, kNotImplemented for an HTTP address. An empty pattern lists everything, "." and ".."
// too.
HRESULT ZORSysOpenDirectory(ZORSysDirectoryHandle*& handle, const VEKUnicodeString& directory,
                            const VEKUnicodeString& pattern, ZORSysPatternOptions options = {});

// Moves to the next matching entry; kNoMoreEntries at the end.
HRESULT ZORSysReadDirectory(ZORSysDirectoryHandle* handle);

HRESULT ZORSysGetDirectoryEntryName(const ZORSysDirectoryHandle* handle, VEKUnicodeString& name);
HRESULT ZORSysGetDirectoryEntryInfo(const ZORSysDirectoryHandle* handle, struct stat& record);

// Frees the handle whatever the result; kFalse for a null one.
HRESULT ZORSysCloseDirectory(ZORSysDirectoryHandle* handle);
