#include "setupbase/io/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_owner.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/path.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/staged_file.h"

namespace ZORInsIO {
namespace {

constexpr std::size_t kCopyBlockSize = 64 * 1024;
constexpr off_t kKernelCopySize = 1 << 30;
// The unit of st_blocks.
constexpr off_t kBlockUnit = 512;
constexpr char kCannotRead[] = "Cannot read ";
constexpr char kCannotWrite[] = "Cannot write into ";

[[noreturn]] void ThrowCopyToItself(const std::string& source) {
  throw ZORInsException{"Cannot copy " + source + " to itself."};
}

[[noreturn]] void ThrowSpecial(std::string_view label, const std::string& path, const char* kind) {
  throw ZORInsException{std::string{label}.append(path).append(": it is ").append(kind) + '.'};
}

bool IsSameFile(const struct stat& status, const std::string& path) {
  struct stat other;
  return stat(path.c_str(), &other) == 0 && other.st_dev == status.st_dev &&
         other.st_ino == status.st_ino;
}

bool IsLink(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A pipe, device or socket at the target would be replaced by the copy, which is not the copy's
// business; a link or a file is, and a folder makes the rename fail.
void RefuseSpecialTarget(const std::string& target) {
  struct stat status;
  if (lstat(target.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) return;
  if (const char* kind = DescribeSpecialKind(status.st_mode))
    ThrowSpecial(kCannotWrite, target, kind);
}

// Lets the kernel copy from `offset` up to `end`, without a trip through a buffer. Returns where it
// stopped: at `end`, at the end of the file, or where a file system that cannot do it made it stop.
off_t CopyInKernel(const FileDescriptor& input, const StagedFile& output, off_t offset, off_t end,
                   const std::string& target) {
  while (offset < end) {
    loff_t from = offset;
    loff_t to = offset;
    const auto wanted = static_cast<std::size_t>(std::min<off_t>(end - offset, kKernelCopySize));
    const ssize_t size =
        TEMP_FAILURE_RETRY(copy_file_range(input.Get(), &from, output.Get(), &to, wanted, 0));
    if (size == 0) break;
    if (size < 0) {
      // Older kernels and some file systems cannot; the caller goes on through a buffer.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
      ThrowLastError<ZORInsExceptionErrno>(kCannotWrite, target);
    }
    offset += size;
  }
  return offset;
}

// Copies the bytes from `offset` up to `end`, or to the end of the file when that comes first.
// Returns where it stopped.
off_t CopyRange(const FileDescriptor& input, const StagedFile& output, off_t offset, off_t end,
                const std::string& source, const std::string& target) {
  offset = CopyInKernel(input, output, offset, end, target);
  std::array<char, kCopyBlockSize> block;
  while (offset < end) {
    const auto wanted = static_cast<std::size_t>(std::min<off_t>(end - offset, block.size()));
    const ssize_t size = TEMP_FAILURE_RETRY(pread(input.Get(), block.data(), wanted, offset));
    if (size < 0) ThrowLastError(kCannotRead, source);
    if (size == 0) break;
    if (!output.WriteAt({block.data(), static_cast<std::size_t>(size)}, offset)) {
      ThrowLastError<ZORInsExceptionErrno>(kCannotWrite, target);
    }
    offset += size;
  }
  return offset;
}

// Where the file system keeps holes, only the data between them is read and written.
void CopyContent(const FileDescriptor& input, const struct stat& status, const StagedFile& output,
                 const std::string& source, const std::string& target) {
  const bool has_holes = status.st_blocks * kBlockUnit < status.st_size;
  if (!has_holes) {
    CopyRange(input, output, 0, std::numeric_limits<off_t>::max(), source, target);
    return;
  }
  for (off_t offset = 0; offset < status.st_size;) {
    const off_t data = lseek(input.Get(), offset, SEEK_DATA);
    if (data < 0) {
      // ENXIO: the rest is a hole. Otherwise the file system cannot tell.
      if (errno != ENXIO) CopyRange(input, output, offset, status.st_size, source, target);
      break;
    }
    const off_t hole = lseek(input.Get(), data, SEEK_HOLE);
    offset = CopyRange(input, output, data, hole < 0 ? status.st_size : hole, source, target);
  }
  if (!output.SetSize(status.st_size)) ThrowLastError<ZORInsExceptionErrno>(kCannotWrite, target);
}

StagedFile::Owner OwnerOfCopy(const CopyWatch& watch) {
  return watch.KeepsOwners() ? StagedFile::Owner::kFormer : StagedFile::Owner::kWriter;
}

// The source's permission bits. What another user let others write becomes root's, not hers, in
// root's copy: nobody but root may write it then, as it keeps no set-id bits either.
mode_t ModeOfCopy(const struct stat& source, const StagedFile& copy) {
  struct stat copied;
  const bool given_to_root = GivesFilesAway() && source.st_uid != 0 &&
                             (fstat(copy.Get(), &copied) != 0 || copied.st_uid != source.st_uid);
  return source.st_mode & ACCESSPERMS & (given_to_root ? ~(S_IWGRP | S_IWOTH) : ACCESSPERMS);
}

// `status` is that of `source`, links followed, which must be a regular file.
void CopyRegularFile(const std::string& source, const struct stat& status,
                     const std::string& target, StagedFile::Owner owner) {
  if (IsSameFile(status, target)) ThrowCopyToItself(source);
  RefuseSpecialTarget(target);
  // Without blocking, should a pipe have taken the file's place since it was looked at. Root
  // follows no link in the source that another user could have put there, nor copies her hard link.
  const FileDescriptor input = OpenToCopy(source, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  struct stat opened;
  if (!input || fstat(input.Get(), &opened) != 0) ThrowLastError(kCannotRead, source);
  if (const char* kind = DescribeSpecialKind(opened.st_mode))
    ThrowSpecial(kCannotRead, source, kind);

  StagedFile output{target, kPrivateMode, StagedFile::kSharedName, owner};
  if (!output) ThrowLastError(kCannotWrite, target);
  CopyContent(input, opened, output, source, target);
  if (!output.SetMode(ModeOfCopy(opened, output))) {
    ThrowLastError<ZORInsExceptionErrno>("Chmod - ", target);
  }
  if (opened.st_atime != 0 && !output.SetTime(opened.st_atime, opened.st_mtime)) {
    ThrowLastError<ZORInsExceptionErrno>("SetTime - ", target);
  }
  if (!output.Commit()) ThrowLastError<ZORInsExceptionErrno>(kCannotWrite, target);
}

struct stat StatusOf(const std::string& source) {
  struct stat status;
  if (stat(source.c_str(), &status) != 0) {
    ThrowLastError<ZORInsExceptionErrno>("Cannot stat ", source);
  }
  return status;
}

// Where `folder` is, or will be, once all links are resolved. The result ends with a separator, so
// that a folder's location is a prefix of the locations inside it and of no others.
std::string Locate(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(folder, error), error);
  return ((error ? fs::path{folder} : resolved) / "").string();
}

void ThrowIfUnreadable(const FindFile& listing, const std::string& source) {
  if (listing.GetError() != 0) throw ZORInsException{kCannotRead + source, listing.GetError()};
}

// One folder of the tree, with the way to it. Only a link can lead back into the tree, so a
// location is resolved anew only behind a link and otherwise grows by the name: resolving every
// folder through the whole path again would make the copy's time grow with the cube of its depth.
struct Level {
  std::string source;
  std::string target;
  std::string location;
  std::string target_location;
  const Level* parent = nullptr;
};

class TreeCopy {
 public:
  explicit TreeCopy(CopyWatch& watch) : watch_{watch} {}

  bool CopyTop(const std::string& source, const std::string& target) {
    Level top{Path::TidySeparators(source), Path::TidySeparators(target), Locate(source),
              Locate(target)};
    Check(top, /*through_link=*/false);
    return CopyFolder(top);
  }

 private:
  // Throws for a folder that holds its own copy or one of the folders through which it was reached.
  static void Check(const Level& level, bool through_link) {
    if (level.target_location.starts_with(level.location)) ThrowCopyToItself(level.source);
    if (!through_link) return;
    for (const Level* outer = level.parent; outer != nullptr; outer = outer->parent) {
      if (outer->location.starts_with(level.location)) ThrowCopyToItself(level.source);
    }
  }

  struct Entry {
    std::string name;
    BitMask<Type> type;
  };

  static Level Enter(const Level& parent, const Entry& entry, std::string path, std::string copy) {
    const std::string name = entry.name + Path::SepC;
    const bool through_link = entry.type.Has(Type::Link);
    Level level{std::move(path), std::move(copy), "", "", &parent};
    level.location = through_link ? Locate(level.source) : parent.location + name;
    level.target_location =
        IsLink(level.target) ? Locate(level.target) : parent.target_location + name;
    Check(level, through_link);
    return level;
  }

  // The listing is read whole before anything below it is copied, so that a deep tree does not
  // hold a descriptor for each of its levels.
  bool CopyFolder(const Level& level) {
    // Refuses, for root, a folder reached through a link that another user could have put there.
    OpenFolder(level.source);
    std::vector<Entry> entries;
    {
      FindFile entry{level.source, kAnyType};
      for (; !entry.End(); entry.Next()) entries.push_back({entry.GetName(), entry.GetType()});
      ThrowIfUnreadable(entry, level.source);
    }
    watch_.Placing(level.target, /*is_folder=*/true);
    CreateDirVerbatim(level.target);
    for (const Entry& entry : entries) {
      if (!watch_.GoesOn()) return false;
      std::string path = level.source + Path::SepC + entry.name;
      std::string copy = level.target + Path::SepC + entry.name;
      if (entry.type.Has(Type::Directory)) {
        if (!CopyFolder(Enter(level, entry, std::move(path), std::move(copy)))) return false;
      } else {
        CopyEntry(path, copy);
      }
    }
    return true;
  }

  void CopyEntry(const std::string& source, const std::string& copy) {
    const struct stat status = StatusOf(source);
    if (const char* kind = DescribeSpecialKind(status.st_mode)) return watch_.Skipped(source, kind);
    if (!watch_.Placing(copy, /*is_folder=*/false)) return;
    CopyRegularFile(source, status, copy, OwnerOfCopy(watch_));
    watch_.Copied(copy, status.st_size);
  }

  CopyWatch& watch_;
};

// The names in an opened folder, "." and ".." left out.
std::vector<std::string> NamesIn(const FileDescriptor& folder, const std::string& path) {
  DIR* const listing = fdopendir(fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0));
  if (listing == nullptr) ThrowLastError("opendir - ", path);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;
  closedir(listing);
  if (error != 0) throw ZORInsException{"readdir - " + path, error};
  return names;
}

FileDescriptor OpenSubfolder(int folder, const char* name) {
  return FileDescriptor{openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
}

// Removes the entry `name` of `folder`, a whole tree for a folder, without following a link: each
// folder below is opened and emptied through its descriptor, so that no link put on the way can
// send the removal elsewhere. `path` names the entry in messages.
void DeleteAt(int folder, const char* name, const std::string& path) {
  struct stat status;
  if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    ThrowLastError("lstat - ", path);
  }
  if (!S_ISDIR(status.st_mode)) {
    if (unlinkat(folder, name, 0) != 0) ThrowLastError("unlink - ", path);
    return;
  }
  ForgetOpenedFolders();
  {
    const FileDescriptor opened = OpenSubfolder(folder, name);
    if (!opened) ThrowLastError("opendir - ", path);
    for (const std::string& inside : NamesIn(opened, path)) {
      DeleteAt(opened.Get(), inside.c_str(), path + Path::SepC + inside);
    }
  }
  if (unlinkat(folder, name, AT_REMOVEDIR) != 0) ThrowLastError("rmdir - ", path);
}

// Removes the folders below `folder` that hold no file or link, links not followed.
void PruneInside(const FileDescriptor& folder, const std::string& path) {
  ForgetOpenedFolders();
  for (const std::string& name : NamesIn(folder, path)) {
    struct stat status;
    if (fstatat(folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode)) {
      continue;
    }
    if (const FileDescriptor inside = OpenSubfolder(folder.Get(), name.c_str())) {
      PruneInside(inside, path + Path::SepC + name);
    }
    unlinkat(folder.Get(), name.c_str(), AT_REMOVEDIR);
  }
}

// "DIR/link/." would empty the link's target, and "DIR/sub/.." would empty DIR. A "." before the
// last component changes nothing.
bool NamesNoEntryOfItsOwn(std::string_view path) {
  while (path.size() > 1 && path.ends_with(Path::SepC)) path.remove_suffix(1);
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find(Path::SepC, start), path.size());
    const std::string_view component = path.substr(start, end - start);
    if (component == ".." || (component == "." && end == path.size())) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void CopyWatch::Copied(const std::string&, std::int64_t) {}

void CopyWatch::Skipped(const std::string& entry, const char* kind) {
  ThrowSpecial("Cannot copy ", entry, kind);
}

bool Copy(const std::string& source, const std::string& target, CopyWatch& watch) {
  if (source.empty()) throw ZORInsException{"Copy - empty source path"};
  if (target.empty()) throw ZORInsException{"Copy - empty destination path"};
  if (IsDirectory(source)) return TreeCopy{watch}.CopyTop(source, target);

  const struct stat status = StatusOf(source);
  if (const char* kind = DescribeSpecialKind(status.st_mode))
    ThrowSpecial("Cannot copy ", source, kind);
  const std::string folder = std::filesystem::path{Path::TidySeparators(target)}.parent_path();
  if (!watch.Placing(target, /*is_folder=*/false)) return true;
  if (!folder.empty()) CreateDirVerbatim(folder);
  CopyRegularFile(source, status, target, OwnerOfCopy(watch));
  watch.Copied(target, status.st_size);
  return true;
}

void Copy(const std::string& source, const std::string& target) {
  CopyWatch refusing;
  Copy(source, target, refusing);
}

std::optional<SpecialEntry> FindSpecialEntry(const std::string& path, bool inside) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) return std::nullopt;
  if (const char* kind = DescribeSpecialKind(status.st_mode)) return SpecialEntry{path, kind};
  if (!inside || !S_ISDIR(status.st_mode)) return std::nullopt;
  for (FindFile entry{path, kAnyType}; !entry.End(); entry.Next()) {
    if (auto found = FindSpecialEntry(entry.GetPath(), inside)) return found;
  }
  return std::nullopt;
}

void Delete(const std::string& path) {
  if (path.empty()) throw ZORInsException{"Delete - empty path"};
  if (NamesNoEntryOfItsOwn(path)) {
    throw ZORInsException{"Delete - " + path + " ends with \".\" or holds \"..\"."};
  }
  // With a trailing separator, the system would follow a link.
  const std::string entry = Path::TidySeparators(path);
  const auto type = GetTypeIfPresent(entry);
  if (!type) return;
  if (path.ends_with(Path::SepC) && !type->Has(Type::Directory)) {
    throw ZORInsException{"Delete - " + path, ENOTDIR};
  }
  const Resolved at = ResolveParent(entry);
  if (at.Error() != 0) throw ZORInsException{"Delete - " + path, at.Error()};
  DeleteAt(at.Folder(), at.Name(), entry);
}

bool RemoveEmptyDirectories(const std::string& folder) {
  try {
    const std::string top = Path::TidySeparators(folder);
    if (!GetTypeIfPresent(top)) return true;
    ForgetOpenedFolders();
    const Resolved at = ResolveParent(top);
    if (const FileDescriptor opened = OpenEntry(at, O_RDONLY | O_DIRECTORY | O_NOCTTY)) {
      PruneInside(opened, top);
    }
    // Leaves alone a file, a link and a folder that still holds anything.
    return unlinkat(at.Folder(), at.Name(), AT_REMOVEDIR) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace ZORInsIO
