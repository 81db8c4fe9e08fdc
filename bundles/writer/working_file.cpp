#include "bundles/writer/working_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/bundles/entry_path.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/file_system.h"
#include "system/paths/errors.h"

namespace {

// As the kernel's limit on links in one lookup.
constexpr int kMostLinks = 40;

std::string FolderOfPath(const std::string& path) {
  const std::size_t end = path.rfind('/');
  return end == std::string::npos ? std::string{"."} : path.substr(0, end + 1);
}

// For a run that the walk does not guard, which makes no folders. The error number of the mkdir
// that failed, else 0: the creation of the file fails then, and the message tells this cause.
int MakeFolderOf(const std::string& path) {
  try {
    ZORInsIO::CreateDirVerbatim(FolderOfPath(path));
  } catch (const ZORInsException&) {
    return errno != 0 ? errno : EIO;
  }
  return 0;
}

// The folder and name where the bundle at `path` lies. A link at the name that root may follow
// leads on, so that a bundle reached through the administrator's own link is replaced where it
// lies and the link stays; any other link is replaced, never followed. Missing folders are made
// with `make_folders`, else they are an Error(); `folder_error` gets the error number of a folder
// that a run that the walk does not guard could not make. Throws where the walk refuses a folder
// or link.
ZORInsIO::Resolved WhereBundleLies(std::string path, bool make_folders = true,
                                   int* folder_error = nullptr) {
  for (int links = 0;; ++links) {
    ZORInsIO::Resolved at = ZORInsIO::ResolveParent(path, make_folders);
    if (at.Folder() == AT_FDCWD && make_folders) {
      const int error = MakeFolderOf(path);
      if (folder_error != nullptr) *folder_error = error;
    }
    struct stat status;
    if (at.Error() != 0 || fstatat(at.Folder(), at.Name(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(status.st_mode) || links == kMostLinks) {
      return at;
    }
    // Throws for a link that root must not follow; a run that guards nothing gets ELOOP for
    // another user's link, and a dangling link is replaced as well. (With O_PATH the link itself
    // would open, unjudged.)
    if (!ZORInsIO::OpenEntry(at, O_RDONLY | O_NONBLOCK | O_NOCTTY)) return at;
    char text[PATH_MAX];
    const ssize_t size = readlinkat(at.Folder(), at.Name(), text, sizeof text);
    if (size <= 0 || static_cast<std::size_t>(size) == sizeof text) return at;
    const std::string target{text, static_cast<std::size_t>(size)};
    path = target.starts_with('/') ? target : FolderOfPath(path) + target;
  }
}

std::string LastName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

WorkingFile::WorkingFile(WorkingFile&& other) noexcept
    : target_{std::move(other.target_)},
      at_{std::exchange(other.at_, ZORInsIO::Resolved{EBADF, ""})},
      path_{std::move(other.path_)},
      file_{std::move(other.file_)},
      target_identity_{std::exchange(other.target_identity_, std::nullopt)},
      identity_{std::exchange(other.identity_, std::nullopt)} {}

WorkingFile& WorkingFile::operator=(WorkingFile&& other) noexcept {
  if (this == &other) return *this;
  Discard();
  target_ = std::move(other.target_);
  at_ = std::exchange(other.at_, ZORInsIO::Resolved{EBADF, ""});
  path_ = std::move(other.path_);
  file_ = std::move(other.file_);
  target_identity_ = std::exchange(other.target_identity_, std::nullopt);
  identity_ = std::exchange(other.identity_, std::nullopt);
  return *this;
}

HRESULT WorkingFile::Create(const std::string& target) {
  Discard();
  target_identity_.reset();
  int folder_error = 0;
  at_ = WhereBundleLies(MakeAbsolutePath(target), /*make_folders=*/true, &folder_error);
  target_ = at_.Path();
  if (at_.Error() != 0) return ZORSysCallFailed("open", target_, at_.Error());
  struct stat former;
  const bool replaces = fstatat(Folder(), at_.Name(), &former, AT_SYMLINK_NOFOLLOW) == 0;
  if (replaces && S_ISDIR(former.st_mode)) return ZORSysCallFailed("open", target_, EISDIR);
  if (replaces && !S_ISREG(former.st_mode) && !S_ISLNK(former.st_mode)) return kFail;
  // Only our own regular file that may be taken over passes on its owner and mode: one of another
  // user's would make our bundle hers, or open it to whomever she let in.
  const bool takes_permissions = replaces && S_ISREG(former.st_mode) &&
                                 former.st_uid == geteuid() && at_.WhyNotToChange(former).empty();

  path_ = at_.Beside("~" + LastName(target_) + ".new");
  HRESULT result = ClearLeftover();
  if (Succeeded(result)) {
    // Closed to others until it has the former file's mode, which may keep them out. A new one is
    // never writable by group or others, whatever the umask: the mode's group bits also bound what
    // a folder's default access list passes on.
    constexpr mode_t kNewBundleMode = DEFFILEMODE & ~(S_IWGRP | S_IWOTH);
    result = file_.CreateLockedAt(Folder(), path_,
                                  takes_permissions ? S_IRUSR | S_IWUSR : kNewBundleMode);
    if (Failed(result) && errno == EEXIST) {
      result = kFileBusy;  // Another came between the steps.
    } else if (Failed(result) && errno == ENOENT && folder_error != 0) {
      std::string folder = FolderOfPath(target_);
      if (folder.size() > 1) folder.pop_back();
      result = ZORSysCallFailed("mkdir", folder, folder_error);
    } else if (Failed(result)) {
      result = ZORSysCallFailed("open", WorkingPath(), errno);
    }
  }
  if (Succeeded(result)) identity_ = file_.GetIdentity();
  // Only now does the target stay as it is: a writer that had it before may have replaced it, and
  // a file made since may carry its former number.
  if (Succeeded(result)) target_identity_ = IdentityOfName(at_.Name());
  if (Succeeded(result) && takes_permissions && Failed(file_.TakePermissionsOf(former))) {
    result = ZORSysCallFailed("fchmod", WorkingPath(), errno);
  }
  if (Failed(result)) Discard();
  return result;
}

HRESULT WorkingFile::ClearLeftoverOf(const std::string& target) {
  WorkingFile leftover;
  leftover.at_ = WhereBundleLies(MakeAbsolutePath(target), /*make_folders=*/false);
  leftover.target_ = leftover.at_.Path();
  if (leftover.at_.Error() == ENOENT) return kOk;
  if (leftover.at_.Error() != 0) {
    return ZORSysCallFailed("open", leftover.target_, leftover.at_.Error());
  }
  leftover.path_ = leftover.at_.Beside("~" + LastName(leftover.target_) + ".new");
  return leftover.ClearLeftover();
}

HRESULT WorkingFile::ClearLeftover() const {
  struct stat status;
  if (fstatat(Folder(), path_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? kOk : ZORSysCallFailed("stat", WorkingPath(), errno);
  // No writer makes anything else, so that can go: only a regular file may be somebody's.
  if (S_ISREG(status.st_mode)) {
    ZORSysFileDescriptor leftover;
    HRESULT result = leftover.OpenAt(Folder(), path_, ZORSysFileDescriptor::Mode::kRead);
    if (result == kNotFound) return kOk;
    if (Succeeded(result)) result = leftover.Lock();
    if (Failed(result)) return result;
    // Its writer may have renamed it over the target before we locked it, and another writer
    // taken the name since. A file that we hold at the name is nobody's, and stays there for us.
    const std::optional<FileIdentity> held = leftover.GetIdentity();
    const std::optional<FileIdentity> named = IdentityOfName(path_);
    if (!named && errno == ENOENT) return kOk;
    if (named != held) return kFileBusy;
  }
  return unlinkat(Folder(), path_.c_str(), 0) == 0 || errno == ENOENT
             ? kOk
             : ZORSysCallFailed("unlink", WorkingPath(), errno);
}

std::string WorkingFile::WorkingPath() const {
  return FolderOfPath(target_) + "~" + LastName(target_) + ".new";
}

std::optional<FileIdentity> WorkingFile::IdentityOfName(const std::string& name) const {
  struct stat status;
  if (fstatat(Folder(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

bool WorkingFile::IsSameFileAs(const FileIdentity& identity) const {
  return identity == target_identity_ || identity == identity_;
}

HRESULT WorkingFile::Commit() {
  if (Failed(file_.Flush())) return ZORSysCallFailed("fsync", WorkingPath(), errno);
  if (!OwnsWorkingName()) return kFail;
  if (renameat(Folder(), path_.c_str(), Folder(), at_.Name()) != 0)
    return ZORSysCallFailed("rename", WorkingPath(), errno);
  identity_.reset();
  // Makes the rename last. It has happened either way, so a failure here is not reported.
  ZORSysFileDescriptor folder;
  if (Succeeded(folder.OpenAt(Folder(), at_.Itself(), ZORSysFileDescriptor::Mode::kRead)))
    folder.Flush();
  return kOk;
}

void WorkingFile::Discard() {
  if (OwnsWorkingName()) unlinkat(Folder(), path_.c_str(), 0);
  identity_.reset();
  file_.Close();
}

HRESULT WorkingFile::RemoveTarget() const {
  return unlinkat(Folder(), at_.Name(), 0) == 0 || errno == ENOENT
             ? kOk
             : ZORSysCallFailed("unlink", target_, errno);
}

HRESULT WorkingFile::CreateScratchFile(const char* suffix, ZORSysFileDescriptor& file) const {
  constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
  const std::string name = at_.Beside("~" + LastName(target_) + suffix);
  unlinkat(Folder(), name.c_str(), 0);
  const HRESULT result =
      file.OpenAt(Folder(), name, ZORSysFileDescriptor::Mode::kCreateNew, kOwnerOnly);
  unlinkat(Folder(), name.c_str(), 0);
  return result;
}

bool WorkingFile::OwnsWorkingName() const {
  return identity_ && IdentityOfName(path_) == identity_;
}
