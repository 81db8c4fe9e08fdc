#include "setupbase/io/file_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "setupbase/io/exception.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/path.h"

namespace ZORInsIO {
namespace {

constexpr std::size_t kCopyBlockSize = 64 * 1024;
constexpr char kCannotRead[] = "Cannot read ";
constexpr char kCannotWrite[] = "Cannot write into ";

[[noreturn]] void ThrowCopyToItself(const std::string& source) {
  throw ZORInsException{"Cannot copy " + source + " to itself."};
}

bool IsSameFile(const struct stat& status, const std::string& path) {
  struct stat other;
  return stat(path.c_str(), &other) == 0 && other.st_dev == status.st_dev &&
         other.st_ino == status.st_ino;
}

void CopyContent(const std::string& source, const std::string& target, mode_t new_file_mode) {
  const FileDescriptor input = FileDescriptor::Open(source, O_RDONLY);
  if (!input) ThrowLastError(kCannotRead, source);
  FileDescriptor output = FileDescriptor::Open(target, O_WRONLY | O_CREAT | O_TRUNC, new_file_mode);
  if (!output) ThrowLastError(kCannotWrite, target);

  std::array<char, kCopyBlockSize> block;
  while (const ssize_t size = input.ReadSome(block.data(), block.size())) {
    if (size < 0) ThrowLastError(kCannotRead, source);
    if (!output.WriteAll({block.data(), static_cast<std::size_t>(size)})) {
      ThrowLastError<ZORInsExceptionErrno>(kCannotWrite, target);
    }
  }
  if (!output.Close()) ThrowLastError<ZORInsExceptionErrno>(kCannotWrite, target);
}

void CopyFile(const std::string& source, const std::string& target) {
  struct stat status;
  if (stat(source.c_str(), &status) != 0) {
    ThrowLastError<ZORInsExceptionErrno>("Cannot stat ", source);
  }
  if (IsSameFile(status, target)) ThrowCopyToItself(source);
  CopyContent(source, target, status.st_mode & ACCESSPERMS);
  if (status.st_atime != 0) SetTime(target, status.st_atime, status.st_mtime);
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

void CopyFolder(const FolderCopy& folder) {
  CreateDirVerbatim(folder.target());
  folder.ForEachEntry([&](const FindFile& entry, const std::string& copy) {
    if (entry.IsDirectory()) {
      CopyFolder(FolderCopy{entry.GetPath(), copy, &folder});
    } else {
      CopyFile(entry.GetPath(), copy);
    }
    return true;
  });
}

void DeleteEntry(const std::string& path, BitMask<Type> type) {
  if (type != Type::Directory) return DeleteFile(path);
  for (FindFile entry{path, kAnyType}; !entry.End(); entry.Next()) {
    DeleteEntry(entry.GetPath(), entry.GetType());
  }
  if (rmdir(path.c_str()) != 0) ThrowLastError("rmdir - ", path);
}

}  // namespace

FolderCopy::FolderCopy(std::string source, std::string target, const FolderCopy* parent)
    : source_{std::move(source)},
      target_{std::move(target)},
      location_{Locate(source_)},
      parent_{parent} {
  ThrowIfUnreadable(FindFile{source_, kAnyType}, source_);
  if (Locate(target_).starts_with(location_)) ThrowCopyToItself(source_);
  for (const FolderCopy* outer = parent_; outer != nullptr; outer = outer->parent_) {
    if (outer->location_.starts_with(location_)) ThrowCopyToItself(source_);
  }
}

bool FolderCopy::ForEachEntry(const Visitor& visit) const {
  FindFile entry{source_, kAnyType};
  for (; !entry.End(); entry.Next()) {
    if (!visit(entry, target_ + Path::SepC + entry.GetName())) return false;
  }
  ThrowIfUnreadable(entry, source_);
  return true;
}

void Copy(const std::string& source, const std::string& target) {
  if (source.empty()) throw ZORInsException{"Copy - empty source path"};
  if (target.empty()) throw ZORInsException{"Copy - empty destination path"};
  if (IsDirectory(source)) return CopyFolder(FolderCopy{source, target});

  const std::string folder = std::filesystem::path{Path::TidySeparators(target)}.parent_path();
  if (!folder.empty()) CreateDirVerbatim(folder);
  CopyFile(source, target);
}

void Delete(const std::string& path) {
  if (path.empty()) throw ZORInsException{"Delete - empty path"};
  // With a trailing separator, the system would follow a link.
  const std::string entry = Path::TidySeparators(path);
  if (const auto type = GetTypeIfPresent(entry)) DeleteEntry(entry, *type);
}

bool RemoveEmptyDirectories(const std::string& folder) {
  try {
    const std::string top = Path::TidySeparators(folder);
    if (!GetTypeIfPresent(top)) return true;
    for (FindFile entry{top, Type::Directory}; !entry.End(); entry.Next()) {
      if (!entry.GetType().Has(Type::Link)) RemoveEmptyDirectories(entry.GetPath());
    }
    // Leaves alone a file, a link and a folder that still holds anything.
    return rmdir(top.c_str()) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace ZORInsIO
