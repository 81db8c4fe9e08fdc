#include "setupbase/io/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "setupbase/io/path.h"

namespace ZORInsIO {
namespace {

// Up to and including the last separator.
std::string FolderPrefix(const std::string& path) {
  return path.substr(0, path.rfind(Path::SepC) + 1);
}

// Best effort: only root may give files away, and not every file system knows owners and modes.
void CopyOwnerAndMode(const struct stat& from, const FileDescriptor& to, StagedFile::Owner owner) {
  const bool same_owner =
      owner == StagedFile::Owner::kFormer && fchown(to.Get(), from.st_uid, from.st_gid) == 0;
  fchmod(to.Get(), from.st_mode & (same_owner ? ALLPERMS : ACCESSPERMS));
}

}  // namespace

StagedFile::StagedFile(std::string path, mode_t new_file_mode, std::string_view temporary_name,
                       Owner owner)
    : path_{std::move(path)}, temporary_{FolderPrefix(path_).append(temporary_name)} {
  struct stat former;
  const bool replaces = lstat(path_.c_str(), &former) == 0 && S_ISREG(former.st_mode);
  file_ = FileDescriptor::CreateAfresh(temporary_, replaces ? kPrivateMode : new_file_mode);
  staged_ = static_cast<bool>(file_);
  if (staged_ && replaces) CopyOwnerAndMode(former, file_, owner);
}

StagedFile::StagedFile(Unnamed, std::string path, mode_t new_file_mode, Owner owner)
    : path_{std::move(path)}, temporary_{FolderPrefix(path_).append(kSharedName)}, unnamed_{true} {
  struct stat former;
  const bool exists = lstat(path_.c_str(), &former) == 0;
  const bool replaces = exists && S_ISREG(former.st_mode);
  replaces_ = exists;
  file_ = FileDescriptor::Open(FolderPrefix(path_) + '.', O_TMPFILE | O_WRONLY,
                               replaces ? kPrivateMode : new_file_mode);
  if (file_ && replaces) CopyOwnerAndMode(former, file_, owner);
}

StagedFile::~StagedFile() {
  if (!staged_) return;
  const int earlier_error = errno;
  unlink(temporary_.c_str());
  errno = earlier_error;
}

bool StagedFile::SetMode(mode_t permission_bits) const {
  return fchmod(file_.Get(), permission_bits) == 0;
}

bool StagedFile::SetSize(off_t size) const { return ftruncate(file_.Get(), size) == 0; }

bool StagedFile::SetTime(std::int64_t access, std::int64_t modification) const {
  const timespec times[] = {{access, 0}, {modification, 0}};
  return futimens(file_.Get(), times) == 0;
}

bool StagedFile::Link(const std::string& name) const {
  // Only a process that may search every folder links a descriptor itself, and through /proc
  // the path lookup costs more: the first refusal sends this process there for good.
  static std::atomic<bool> through_proc = false;
  if (!through_proc && linkat(file_.Get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
    return true;
  }
  if (!through_proc && errno != ENOENT && errno != EPERM) return false;
  through_proc = true;
  const std::string self = "/proc/self/fd/" + std::to_string(file_.Get());
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A new name is linked straight in; anything else is replaced through the shared name.
bool StagedFile::CommitUnnamed() {
  if (!file_) return false;
  if (!replaces_ && Link(path_)) return file_.Close();
  if (!replaces_ && errno != EEXIST) return false;
  unlink(temporary_.c_str());
  if (!Link(temporary_)) return false;
  staged_ = true;  // The destructor removes the name should the renaming fail.
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) return false;
  staged_ = false;
  return file_.Close();
}

bool StagedFile::Commit() {
  if (unnamed_) return CommitUnnamed();
  if (!file_.Close() || std::rename(temporary_.c_str(), path_.c_str()) != 0) return false;
  staged_ = false;
  return true;
}

bool StagedFile::CommitAndSync() {
  if (!file_.Sync() || !Commit()) return false;
  const auto folder = FileDescriptor::Open(FolderPrefix(path_) + '.', O_RDONLY | O_DIRECTORY);
  if (folder) folder.Sync();
  return true;
}

bool PlaceLink(const std::string& text, const std::string& path, std::string_view temporary_name) {
  const std::string temporary = FolderPrefix(path).append(temporary_name);
  // What a kill left there.
  if (unlink(temporary.c_str()) != 0 && errno != ENOENT) return false;
  if (symlink(text.c_str(), temporary.c_str()) != 0) return false;
  if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  const int error = errno;
  unlink(temporary.c_str());
  errno = error;
  return false;
}

}  // namespace ZORInsIO
