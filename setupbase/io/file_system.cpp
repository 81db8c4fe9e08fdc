#include "setupbase/io/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/path.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/system_info.h"

namespace ZORInsIO {
namespace {

bool LeadsToFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The entry at `path`, links followed, opened so that its status can be changed through the
// descriptor: for root by the rule of resolution.h, and never a file that another user put into a
// folder that others may write, nor a hard link there, which may stand for a file of root's.
FileDescriptor OpenToChange(const std::string& path, const char* label) {
  const Resolved at = ResolveParent(path);
  FileDescriptor entry = OpenEntry(at, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  struct stat status;
  if (!entry || fstat(entry.Get(), &status) != 0) ThrowLastError<ZORInsExceptionErrno>(label, path);
  if (std::string why = at.WhyNotToChange(status); !why.empty()) RefuseUntrusted(path, why);
  return entry;
}

// The umask would take away from the mode; a folder that others cannot enter hides the product.
bool MakeFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), kNewFolderMode) != 0) return false;
  chmod(folder.c_str(), kNewFolderMode);
  return true;
}

// Creates the missing folders above `folder`, from the nearest one that is there downwards, so that
// a new folder in a tree costs no walk from the root. A folder that cannot be made throws with its
// own path and the system's reason; what stands in the way as no folder shows when `folder`
// itself is created.
void CreateParents(const std::string& folder) {
  const std::size_t end = folder.rfind(Path::SepC);
  if (end == 0 || end == std::string::npos) return;
  const std::string parent = folder.substr(0, end);
  if (MakeFolder(parent)) return;
  if (errno == ENOENT) {
    CreateParents(parent);
    if (MakeFolder(parent)) return;
  }
  if (errno != EEXIST) ThrowLastError("mkdir - ", parent);
}

}  // namespace

const char* DescribeSpecialKind(mode_t mode) {
  if (S_ISREG(mode) || S_ISDIR(mode)) return nullptr;
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

bool Exists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

std::optional<BitMask<Type>> GetTypeIfPresent(const std::string& path) {
  if (path.empty()) throw ZORInsException{"GetType - empty path"};
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    ThrowLastError("lstat - ", path);
  }
  if (S_ISLNK(status.st_mode)) {
    return BitMask{Type::Link, LeadsToFolder(path) ? Type::Directory : Type::File};
  }
  return S_ISDIR(status.st_mode) ? Type::Directory : Type::File;
}

BitMask<Type> GetType(const std::string& path) {
  const auto type = GetTypeIfPresent(path);
  if (!type) ThrowLastError("lstat - ", path);
  return *type;
}

bool IsFile(const std::string& path) { return GetType(path).Has(Type::File); }

bool IsDirectory(const std::string& path) { return GetType(path).Has(Type::Directory); }

std::string ResolveLinks(const std::string& path) {
  const std::unique_ptr<char, decltype(&free)> resolved{realpath(path.c_str(), nullptr), &free};
  return resolved ? std::string{resolved.get()} : path;
}

std::int64_t GetFileSize(const std::string& path) {
  if (!Exists(path)) throw ZORInsException{"GetFileSize - " + path + " does not exist."};
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    ThrowLastError<ZORInsExceptionErrno>("GetFileSize - Cannot stat ", path);
  }
  if (S_ISDIR(status.st_mode)) throw ZORInsException{"GetFileSize - " + path + " is not a file."};
  return status.st_size;
}

FileTime GetTime(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) ThrowLastError<ZORInsExceptionErrno>("GetTime - ", path);
  return {status.st_atime, status.st_mtime, status.st_ctime};
}

void SetTime(const std::string& path, long access_time, long modification_time) {
  constexpr char kLabel[] = "SetTime - ";
  const timespec times[] = {{access_time, 0}, {modification_time, 0}};
  const bool set = GuardsPaths() ? futimens(OpenToChange(path, kLabel).Get(), times) == 0
                                 : utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
  if (!set) ThrowLastError<ZORInsExceptionErrno>(kLabel, path);
}

unsigned ToPermissionBits(int mode) {
  unsigned bits = 0;
  for (unsigned weight = 1; mode > 0; mode /= 10, weight *= 8) bits += mode % 10 * weight;
  return bits;
}

bool IsMode(std::int64_t mode) {
  constexpr int kDigits = 4;
  constexpr int kBase = 8;
  if (mode < 0) return false;
  for (int digit = 0; digit < kDigits; ++digit, mode /= 10) {
    if (mode % 10 >= kBase) return false;
  }
  return mode == 0;
}

void SetPermissionBits(const std::string& path, mode_t bits) {
  constexpr char kLabel[] = "Chmod - ";
  ForgetOpenedFolders();
  if (!GuardsPaths()) {
    if (chmod(path.c_str(), bits) != 0) ThrowLastError<ZORInsExceptionErrno>(kLabel, path);
    return;
  }
  if (fchmod(OpenToChange(path, kLabel).Get(), bits) != 0) {
    ThrowLastError<ZORInsExceptionErrno>(kLabel, path);
  }
}

void Chmod(const std::string& path, int mode) { SetPermissionBits(path, ToPermissionBits(mode)); }

bool SetReadOnly(const std::string& path, bool read_only) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  const bool is_read_only = (status.st_mode & S_IWUSR) == 0;
  if (is_read_only == read_only) return false;
  SetPermissionBits(path, (status.st_mode & ACCESSPERMS) ^ S_IWUSR);
  return true;
}

std::uint64_t GetFreeSpaceOnDisk(const std::string& path) {
  for (Path place{path}; !place.IsEmpty(); place = place.GetParent()) {
    struct statvfs disk;
    if (statvfs(place.GetPath().c_str(), &disk) == 0) {
      return std::uint64_t{disk.f_bavail} * disk.f_frsize;
    }
  }
  return 0;
}

void Rename(const std::string& from, const std::string& to) {
  if (from.empty()) throw ZORInsException{"Rename - empty source path"};
  if (to.empty()) throw ZORInsException{"Rename - empty destination path"};
  const std::string both = from + " to " + to;
  ForgetOpenedFolders();
  const Resolved source = ResolveParent(from);
  const Resolved target = ResolveParent(to);
  errno = source.Error() != 0 ? source.Error() : target.Error();
  if (errno != 0 || renameat(source.Folder(), source.Name(), target.Folder(), target.Name()) != 0) {
    ThrowLastError("rename - ", both);
  }
}

void SyncFolder(const std::string& path) {
  const Resolved at = ResolveParent(path);
  errno = at.Error();
  const FileDescriptor folder =
      errno != 0 ? FileDescriptor{} : OpenEntry(at, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  const char* const call = !folder ? "open" : !folder.Sync() ? "fsync" : nullptr;
  if (call == nullptr) return;
  const int error = errno;
  throw ZORInsException{"Cannot put on disk what " + path + " holds (" + call + ' ' + path + ": " +
                        ZORInsSys::GetErrnoMessage(error) + ")"};
}

namespace {

// A device, a pipe or a socket at an installed file's name, as /dev/null, is the system's or a
// program's, which the file layer never replaces.
void RefuseToRemoveSpecial(int folder, const char* name, const std::string& path) {
  struct stat status;
  if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(status.st_mode)) return;
  if (const char* kind = DescribeSpecialKind(status.st_mode)) {
    throw ZORInsException{"unlink - " + path + ": it is " + kind + ", which stays."};
  }
}

}  // namespace

void DeleteFile(const std::string& path) {
  const Resolved at = ResolveParent(path);
  errno = at.Error();
  if (errno == 0) RefuseToRemoveSpecial(at.Folder(), at.Name(), path);
  if (errno != 0 || unlinkat(at.Folder(), at.Name(), 0) != 0) ThrowLastError("unlink - ", path);
}

bool DeleteIfPresent(const std::string& path) {
  try {
    const Resolved at = ResolveParent(path);
    if (at.Error() != 0) return at.Error() == ENOENT;
    return unlinkat(at.Folder(), at.Name(), 0) == 0 || errno == ENOENT;
  } catch (const std::exception&) {
    return false;
  }
}

bool DeleteFolderIfEmpty(const std::string& folder) {
  ForgetOpenedFolders();
  try {
    const Resolved at = ResolveParent(Path::TidySeparators(folder));
    return at.Error() == 0 && unlinkat(at.Folder(), at.Name(), AT_REMOVEDIR) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool CreateDir(const std::string& path) { return CreateDirVerbatim(Path::CleanPath(path)); }

bool CreateDirVerbatim(const std::string& path) {
  if (path.empty()) throw ZORInsException{"CreateDir - empty path"};
  const std::string folder = Path::TidySeparators(path);
  if (GuardsPaths()) return MakeFolders(folder);
  if (LeadsToFolder(path)) return false;
  if (MakeFolder(folder)) return true;
  if (errno == ENOENT) {
    CreateParents(folder);
    if (MakeFolder(folder)) return true;
  }
  if (errno != EEXIST) ThrowLastError("mkdir - ", folder);
  if (!LeadsToFolder(folder)) {
    throw ZORInsException{"CreateDir - " + folder + " is not a directory."};
  }
  return false;
}

}  // namespace ZORInsIO
