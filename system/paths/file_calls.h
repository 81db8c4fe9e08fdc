// Single file operations on UTF-16 paths. A null path or output answers kInvalidHandle.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "system/paths/errors.h"
#include "system/result.h"
#include "system/strings/unicode_string.h"

// An HTTP address is asked of an optional service; without it the answer is kServiceMissing.
HRESULT ZORSysStatPath(const VEKUC2Bytes* path, struct stat* record);
HRESULT ZORSysStatPath(const VEKUnicodeString& path, struct stat* record);

// `mode` is that of fopen. Failures of these three carry kFacilityStorage.
HRESULT ZORSysOpenFile(const VEKUC2Bytes* path, const char* mode, std::FILE** stream);
HRESULT ZORSysOpenFile(const VEKUnicodeString& path, const char* mode, std::FILE** stream);
HRESULT ZORSysCloseFile(std::FILE* stream);

HRESULT ZORSysSetFileTimes(const VEKUC2Bytes* path, std::time_t accessed, std::time_t modified);
HRESULT ZORSysSetFileTimes(const VEKUnicodeString& path, std::time_t accessed,
                           std::time_t modified);

HRESULT ZORSysRemoveFile(const VEKUC2Bytes* path);
HRESULT ZORSysRemoveFile(const VEKUnicodeString& path);

// An unused name in the temporary folder. Nothing is created.
HRESULT ZORSysGetTempFileName(VEKUnicodeString& name);

struct ZORSysStat32 {
  dev_t device;
  ino_t inode;
  mode_t mode;
  nlink_t links;
  uid_t owner;
  gid_t group;
  std::int32_t size;
  std::time_t accessed;
  std::time_t modified;
  std::time_t changed;
};

// kSizeOverflow when the size does not fit.
HRESULT ZORSysStatTo32(const struct stat& record, ZORSysStat32& narrow);
