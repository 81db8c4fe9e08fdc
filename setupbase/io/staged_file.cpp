#include "setupbase/io/staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "setupbase/io/path.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/trust.h"

namespace ZORInsIO {
namespace {

// Best effort: only root may give files away, and not every file system knows owners and modes.
void CopyOwnerAndMode(const struct stat& from, const FileDescriptor& to, StagedFile::Owner owner) {
  const bool same_owner =
      owner == StagedFile::Owner::kFormer && fchown(to.Get(), from.st_uid, from.st_gid) == 0;
  fchmod(to.Get(), from.st_mode & (same_owner ? ALLPERMS : ACCESSPERMS));
  DropInheritedWriters(to.Get(), from.st_mode);
}

// The regular file that the staged one replaces, when it may pass on its owner and mode: not one
// that another user put into a folder that others may write, who would then own what root wrote.
// `exists`, when given, tells whether anything stands at the name.
std::optional<struct stat> Former(const Resolved& at, bool* exists = nullptr) {
  struct stat former;
  const bool found = fstatat(at.Folder(), at.Name(), &former, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists != nullptr) *exists = found;
  if (!found || !S_ISREG(former.st_mode) || !at.WhyNotToChange(former).empty()) {
    return std::nullopt;
  }
  return former;
}

// Whatever the umask says, the file layer never makes a file that others may write: a record of
// root's that another user could change would steer root's next run.
constexpr mode_t Unshared(mode_t mode) { return mode & ~(S_IWGRP | S_IWOTH); }

// Through a descriptor of the link itself, which must be the one just made: whoever may write the
// folder could have put another file at its name, even a hard link to one of root's.
bool GiveLink(const Resolved& at, const std::string& name, const FileOwner& owner) {
  if (!GivesFilesAway()) return true;
  const FileDescriptor link{openat(at.Folder(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
  struct stat status;
  if (!link || fstat(link.Get(), &status) != 0) return false;
  if (!S_ISLNK(status.st_mode) || status.st_uid != RunningUser() || status.st_nlink != 1) {
    errno = EPERM;
    return false;
  }
  return fchownat(link.Get(), "", owner.user, owner.group, AT_EMPTY_PATH) == 0;
}

}  // namespace

StagedFile::StagedFile(std::string path, mode_t new_file_mode, std::string_view temporary_name,
                       Owner owner)
    : at_{ResolveParent(path)}, temporary_{at_.Beside(temporary_name)} {
  if (at_.Error() != 0) {
    errno = at_.Error();
    return;
  }
  const std::optional<struct stat> former = Former(at_);
  file_ = CreateTemporary(former ? kPrivateMode : Unshared(new_file_mode));
  staged_ = static_cast<bool>(file_);
  if (staged_ && former) CopyOwnerAndMode(*former, file_, owner);
}

StagedFile::StagedFile(Unnamed, std::string path, mode_t new_file_mode, Owner owner)
    : at_{ResolveParent(path)}, temporary_{at_.Beside(kSharedName)}, unnamed_{true} {
  if (at_.Error() != 0) {
    errno = at_.Error();
    return;
  }
  const std::optional<struct stat> former = Former(at_, &replaces_);
  file_ = FileDescriptor(TEMP_FAILURE_RETRY(
      openat(at_.Folder(), at_.Itself().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
             former ? kPrivateMode : Unshared(new_file_mode))));
  if (file_ && former) CopyOwnerAndMode(*former, file_, owner);
}

StagedFile::~StagedFile() {
  if (!staged_) return;
  const int earlier_error = errno;
  unlinkat(at_.Folder(), temporary_.c_str(), 0);
  errno = earlier_error;
}

FileDescriptor StagedFile::CreateTemporary(mode_t mode) const {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const auto create = [&] {
    return FileDescriptor(
        TEMP_FAILURE_RETRY(openat(at_.Folder(), temporary_.c_str(), kFlags, mode)));
  };
  if (FileDescriptor file = create(); file || errno != EEXIST) return file;
  unlinkat(at_.Folder(), temporary_.c_str(), 0);
  return create();
}

bool StagedFile::Rename() const {
  return renameat(at_.Folder(), temporary_.c_str(), at_.Folder(), at_.Name()) == 0;
}

bool StagedFile::GiveTo(const FileOwner& owner) const {
  return !GivesFilesAway() || fchown(file_.Get(), owner.user, owner.group) == 0;
}

bool StagedFile::SetMode(mode_t permission_bits) const {
  return fchmod(file_.Get(), permission_bits) == 0 &&
         DropInheritedWriters(file_.Get(), permission_bits);
}

bool StagedFile::SetSize(off_t size) const { return ftruncate(file_.Get(), size) == 0; }

bool StagedFile::SetTime(std::int64_t access, std::int64_t modification) const {
  const timespec times[] = {{access, 0}, {modification, 0}};
  return futimens(file_.Get(), times) == 0;
}

bool StagedFile::Link(const char* name) const {
  // Only a process that may search every folder links a descriptor itself, and through /proc
  // the path lookup costs more: the first refusal sends this process there for good.
  static std::atomic<bool> through_proc = false;
  if (!through_proc && linkat(file_.Get(), "", at_.Folder(), name, AT_EMPTY_PATH) == 0) {
    return true;
  }
  if (!through_proc && errno != ENOENT && errno != EPERM) return false;
  through_proc = true;
  const std::string self = "/proc/self/fd/" + std::to_string(file_.Get());
  return linkat(AT_FDCWD, self.c_str(), at_.Folder(), name, AT_SYMLINK_FOLLOW) == 0;
}

bool StagedFile::Fails(const char* call) {
  failed_call_ = call;
  return false;
}

// A new name is linked straight in; anything else is replaced through the shared name.
bool StagedFile::CommitUnnamed() {
  if (!file_) return Fails("open");
  if (!replaces_ && Link(at_.Name())) return file_.Close() || Fails("close");
  if (!replaces_ && errno != EEXIST) return Fails("link");
  unlinkat(at_.Folder(), temporary_.c_str(), 0);
  if (!Link(temporary_.c_str())) return Fails("link");
  staged_ = true;  // The destructor removes the name should the renaming fail.
  if (!Rename()) return Fails("rename");
  staged_ = false;
  return file_.Close() || Fails("close");
}

bool StagedFile::Commit() {
  if (unnamed_) return CommitUnnamed();
  if (!file_.Close()) return Fails("close");
  if (!Rename()) return Fails("rename");
  staged_ = false;
  return true;
}

bool StagedFile::CommitAndSync() {
  if (!file_.Sync()) return Fails("fsync");
  if (!Commit()) return false;
  const FileDescriptor folder{
      openat(at_.Folder(), at_.Itself().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  return !folder || folder.Sync() || Fails(kFolderSync);
}

bool PlaceLink(const std::string& text, const std::string& path, std::string_view temporary_name,
               const std::optional<FileOwner>& owner) {
  const Resolved at = ResolveParent(path);
  if (at.Error() != 0) {
    errno = at.Error();
    return false;
  }
  const std::string temporary = at.Beside(temporary_name);
  // What a kill left there.
  if (unlinkat(at.Folder(), temporary.c_str(), 0) != 0 && errno != ENOENT) return false;
  if (symlinkat(text.c_str(), at.Folder(), temporary.c_str()) != 0) return false;
  if ((!owner || GiveLink(at, temporary, *owner)) &&
      renameat(at.Folder(), temporary.c_str(), at.Folder(), at.Name()) == 0)
    return true;
  const int error = errno;
  unlinkat(at.Folder(), temporary.c_str(), 0);
  errno = error;
  return false;
}

}  // namespace ZORInsIO
