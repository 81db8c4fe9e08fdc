// An open file that is read and written at explicit offsets.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "system/descriptor.h"
#include "system/result.h"

// What makes two paths name the same file, however they are spelled.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  // Follows links; nothing when `path` names no file.
  static std::optional<FileIdentity> Of(const std::string& path);

  bool operator==(const FileIdentity&) const = default;
};

// There is no file position and no buffer, so several threads may read and write at once.
class ZORSysFileDescriptor {
 public:
  enum class Mode {
    kRead,
    kCreateNew,  // For reading and writing; fails when the name is taken.
    kOverwrite,  // Creates or empties the file, but never through a link.
  };

  HRESULT Open(const std::string& path, Mode mode);
  // As Open, for `name` in the opened folder `folder` (or AT_FDCWD), as openat(2). A file that is
  // created gets `permissions`, under the umask.
  HRESULT OpenAt(int folder, const std::string& name, Mode mode, mode_t permissions = DEFFILEMODE);
  // As kCreateNew, but the file is locked (see Lock) before it takes the name: whoever finds it
  // there and can lock it knows that its creator has gone. errno is EEXIST when the name is taken.
  // `name` lies in the opened folder `folder` (or AT_FDCWD), as for openat(2), and the file gets
  // `permissions`, under the umask.
  HRESULT CreateLockedAt(int folder, const std::string& name, mode_t permissions = DEFFILEMODE);
  HRESULT Close();

  // These transfer every byte or fail: Read with kFail, Write with the system's reason.
  HRESULT Read(void* buffer, std::uint64_t size, std::uint64_t offset) const;
  HRESULT Write(std::string_view bytes, std::uint64_t offset);
  // `source` may be this file when the bytes move towards its start.
  HRESULT CopyFrom(const ZORSysFileDescriptor& source, std::uint64_t source_offset,
                   std::uint64_t size, std::uint64_t offset);

  // Fails for anything but a regular file.
  HRESULT GetSize(std::uint64_t* size) const;
  std::optional<FileIdentity> GetIdentity() const;
  HRESULT Truncate(std::uint64_t size);
  // Takes the mode of a file with this status, and its owner where that is allowed.
  HRESULT TakePermissionsOf(const struct stat& status);
  // Returns once what was written is on the disk.
  HRESULT Flush();
  // Takes the file's exclusive flock without waiting: kFileBusy while another holds it. The lock
  // lasts until the file is closed.
  HRESULT Lock();

 private:
  ZORSysDescriptor descriptor_;
};
