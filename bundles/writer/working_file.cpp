#include "bundles/writer/working_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/bundles/entry_path.h"
#include "system/paths/errors.h"

namespace {

namespace fs = std::filesystem;

// Makes a rename last. The rename has happened either way, so a failure here is not reported.
void SyncFolderOf(const fs::path& path) {
  ZORSysFileDescriptor folder;
  if (Succeeded(folder.Open(path.parent_path(), ZORSysFileDescriptor::Mode::kRead))) folder.Flush();
}

std::optional<FileIdentity> IdentityOfName(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace

HRESULT CreateFileBeside(const std::string& neighbour, const char* suffix,
                         ZORSysFileDescriptor& file, std::string* path) {
  fs::path working{neighbour};
  *path = working.replace_filename("~" + working.filename().native() + suffix);
  unlink(path->c_str());
  const HRESULT result = file.Open(*path, ZORSysFileDescriptor::Mode::kCreateNew);
  return Succeeded(result) ? file.TakePermissionsOf(neighbour) : result;
}

WorkingFile::WorkingFile(WorkingFile&& other) noexcept
    : target_{std::move(other.target_)},
      path_{std::move(other.path_)},
      file_{std::move(other.file_)},
      target_identity_{std::exchange(other.target_identity_, std::nullopt)},
      identity_{std::exchange(other.identity_, std::nullopt)} {}

WorkingFile& WorkingFile::operator=(WorkingFile&& other) noexcept {
  if (this == &other) return *this;
  Discard();
  target_ = std::move(other.target_);
  path_ = std::move(other.path_);
  file_ = std::move(other.file_);
  target_identity_ = std::exchange(other.target_identity_, std::nullopt);
  identity_ = std::exchange(other.identity_, std::nullopt);
  return *this;
}

HRESULT WorkingFile::Create(const std::string& target) {
  Discard();
  target_identity_.reset();
  target_ = MakeAbsolutePath(target);
  std::error_code error;
  if (FileIdentity::Of(target_) && !fs::is_regular_file(target_, error)) return kFail;
  fs::create_directories(fs::path{target_}.parent_path(), error);

  const fs::path working{target_};
  path_ = fs::path{working}.replace_filename("~" + working.filename().native() + ".new");
  HRESULT result = ClearLeftover();
  if (Succeeded(result)) {
    result = file_.CreateLocked(path_);
    if (Failed(result) && errno == EEXIST) result = kFileBusy;  // Another came between the steps.
  }
  if (Succeeded(result)) identity_ = file_.GetIdentity();
  // Only now does the target stay as it is: a writer that had it before may have replaced it, and
  // a file made since may carry its former number.
  if (Succeeded(result)) target_identity_ = FileIdentity::Of(target_);
  if (Succeeded(result)) result = file_.TakePermissionsOf(target_);
  if (Failed(result)) Discard();
  return result;
}

HRESULT WorkingFile::ClearLeftover() const {
  struct stat status;
  if (lstat(path_.c_str(), &status) != 0) return errno == ENOENT ? kOk : ZORSysErrorToResult(errno);
  // No writer makes anything else, so that can go: only a regular file may be somebody's.
  if (S_ISREG(status.st_mode)) {
    ZORSysFileDescriptor leftover;
    HRESULT result = leftover.Open(path_, ZORSysFileDescriptor::Mode::kRead);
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
  return unlink(path_.c_str()) == 0 || errno == ENOENT ? kOk : ZORSysErrorToResult(errno);
}

bool WorkingFile::IsSameFileAs(const FileIdentity& identity) const {
  return identity == target_identity_ || identity == identity_;
}

HRESULT WorkingFile::Commit() {
  if (Failed(file_.Flush()) || !OwnsWorkingName() ||
      std::rename(path_.c_str(), target_.c_str()) != 0)
    return kFail;
  identity_.reset();
  SyncFolderOf(target_);
  return kOk;
}

void WorkingFile::Discard() {
  if (OwnsWorkingName()) unlink(path_.c_str());
  identity_.reset();
  file_.Close();
}

bool WorkingFile::OwnsWorkingName() const {
  return identity_ && IdentityOfName(path_) == identity_;
}
