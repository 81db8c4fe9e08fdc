#include "system/paths/file_calls.h"

#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <string>
#include <utility>

#include "system/paths/native_text.h"
#include "system/paths/path.h"
#include "system/paths/services.h"

using sysnet::ToNative;

HRESULT ZORSysStatPath(const VEKUnicodeString& path, struct stat* record) {
  if (!record) return kInvalidHandle;
  const std::string native = ToNative(path);
  const HRESULT result = ZORSysResultOfCall(stat(native.c_str(), record));
  constexpr std::size_t kSchemeLength = 7;  // Of "http://", and of "https:/".
  const bool is_address = native.size() > kSchemeLength &&
                          (native.starts_with("http://") || native.starts_with("https:/"));
  return Failed(result) && is_address ? sysnet::StatAddress(native, *record) : result;
}

HRESULT ZORSysStatPath(const VEKUC2Bytes* path, struct stat* record) {
  return path ? ZORSysStatPath(VEKUnicodeString{path}, record) : kInvalidHandle;
}

HRESULT ZORSysOpenFile(const VEKUnicodeString& path, const char* mode, std::FILE** stream) {
  if (!mode || !stream) return kInvalidHandle;
  const std::string native = ToNative(path);
  std::FILE* const opened = std::fopen(native.c_str(), mode);
  if (!opened) return ZORSysErrorToResult(errno, kFacilityStorage);
  *stream = opened;
  return kOk;
}

HRESULT ZORSysOpenFile(const VEKUC2Bytes* path, const char* mode, std::FILE** stream) {
  return path ? ZORSysOpenFile(VEKUnicodeString{path}, mode, stream) : kInvalidHandle;
}

HRESULT ZORSysCloseFile(std::FILE* stream) {
  return stream ? ZORSysResultOfCall(std::fclose(stream), kFacilityStorage) : kFail;
}

HRESULT ZORSysSetFileTimes(const VEKUnicodeString& path, std::time_t accessed,
                           std::time_t modified) {
  const utimbuf times{.actime = accessed, .modtime = modified};
  return ZORSysResultOfCall(utime(ToNative(path).c_str(), &times));
}

HRESULT ZORSysSetFileTimes(const VEKUC2Bytes* path, std::time_t accessed, std::time_t modified) {
  return path ? ZORSysSetFileTimes(VEKUnicodeString{path}, accessed, modified) : kInvalidHandle;
}

HRESULT ZORSysRemoveFile(const VEKUnicodeString& path) {
  return ZORSysResultOfCall(unlink(ToNative(path).c_str()));
}

HRESULT ZORSysRemoveFile(const VEKUC2Bytes* path) {
  return path ? ZORSysRemoveFile(VEKUnicodeString{path}) : kInvalidHandle;
}

HRESULT ZORSysGetTempFileName(VEKUnicodeString& name) {
  const VEKUnicodeString prefix{"file"};
  ZORSysPath path;
  const HRESULT result = path.SetToTempFileName(&prefix, nullptr);
  return Failed(result) ? result : path.GetAsString(name);
}

HRESULT ZORSysStatTo32(const struct stat& record, ZORSysStat32& narrow) {
  if (!std::in_range<std::int32_t>(record.st_size)) return kSizeOverflow;
  narrow = {.device = record.st_dev,
            .inode = record.st_ino,
            .mode = record.st_mode,
            .links = record.st_nlink,
            .owner = record.st_uid,
            .group = record.st_gid,
            .size = static_cast<std::int32_t>(record.st_size),
            .accessed = record.st_atime,
            .modified = record.st_mtime,
            .changed = record.st_ctime};
  return kOk;
}
