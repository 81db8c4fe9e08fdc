// Plain calls on files. Paths reach the system as the bytes given, whatever the locale.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "system/result.h"

struct VEKFileInfo {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;

  bool IsDirectory() const;
};

// Both follow links and return 0, or -1 on failure. `mode` is as for access(2).
int VEKGetFileInfo(const std::string& path, VEKFileInfo& info);
int _VEKFileAccess(const std::string& path, int mode);

// A file opened by VEKFOpen. It closes itself silently: after writing, call VEKFClose.
class VEKFile {
 public:
  VEKFile() = default;
  ~VEKFile();
  VEKFile(const VEKFile&) = delete;
  VEKFile& operator=(const VEKFile&) = delete;

  int descriptor() const { return descriptor_; }

 private:
  friend HRESULT VEKFOpen(const std::string& path, std::string_view mode, VEKFile& file);
  friend HRESULT VEKFClose(VEKFile& file);

  int descriptor_ = -1;
};

// The calls below return kOk or kFail.

// `mode` is "rb", "wb" (create or empty) or "wbx" (create; fail if anything has that name).
HRESULT VEKFOpen(const std::string& path, std::string_view mode, VEKFile& file);
HRESULT VEKFSize(const VEKFile& file, std::uint64_t& size);
// Both go on until `count` bytes are done; only the end of the file or a failure leaves fewer.
HRESULT VEKFRead(VEKFile& file, char* buffer, std::size_t count, std::size_t& done);
HRESULT VEKFWrite(VEKFile& file, const char* buffer, std::size_t count, std::size_t& done);
// Some file systems report a failed write only here.
HRESULT VEKFClose(VEKFile& file);
