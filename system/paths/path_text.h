// Classifying, checking, splitting and joining paths that are held as UTF-16 text.
#pragma once

#include "system/paths/errors.h"
#include "system/result.h"
#include "system/strings/unicode_string.h"

enum class ZORSysPathKind {
  kNone = -1,  // Fewer than two units.
  kAbsolute = 1,
  kHttp = 2,
  kMarked = 5,
  kRelative = 6,
  kLogicalName = 9,  // "VEKDLN://"
  kHttps = 10,
  kOtherScheme = 16,
};

// A length of 0 reads up to the terminator. kNone comes with kFail.
HRESULT ZORSysGetPathKind(const VEKUC2Bytes* text, ZORSysPathKind* kind, int length = 0);

// kBadPathName unless the last component is ASCII without control characters and, when `strict`,
// without any of *?:|<>"\. `native`, if given, receives the whole text as a new[] buffer.
HRESULT ZORSysCheckPathName(const VEKUC2Bytes* text, char** native, bool strict);

// Splits at the last '/', or failing that the last backslash. "/a" gives an empty directory.
// Either output may be `path` itself.
HRESULT ZORSysGetParentDirectory(const VEKUnicodeString& path, VEKUnicodeString& directory,
                                 VEKUnicodeString* name);

// Adds a '/' unless one is there, then the component. kInvalidArgument for an empty path.
HRESULT ZORSysAppendToPath(VEKUnicodeString& path, const VEKUnicodeString& component);
// Replaces the caller's new[] buffer by a longer one. `component` may be null.
HRESULT ZORSysAppendToPathBuffer(VEKUC2Bytes*& path, const VEKUC2Bytes* component);

// Looks for a file or folder in each of the ':'-separated `directories` (null: those of
// "VEKInstallPath"). Answers 1 and sets `found`, or 0.
int ZORSysSearchInPathList(const VEKUnicodeString& name, VEKUnicodeString& found,
                           const VEKUnicodeString* directories = nullptr);
