#include "bundles/writer/working_file.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/bundles/entry_path.h"

namespace {

namespace fs = std::filesystem;

// Makes a rename last. The rename has happened either way, so a failure here is not reported.
void SyncFolderOf(const fs::path& path) {
  ZORSysFileDescriptor folder;
  if (Succeeded(folder.Open(path.parent_path(), ZORSysFileDescriptor::Mode::kRead))) folder.Flush();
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

HRESULT WorkingFile::Create(const std::string& target) {
  target_ = MakeAbsolutePath(target);
  target_identity_ = FileIdentity::Of(target_);
  std::error_code error;
  if (target_identity_ && !fs::is_regular_file(target_, error)) return kFail;
  fs::create_directories(fs::path{target_}.parent_path(), error);

  const HRESULT result = CreateFileBeside(target_, ".new", file_, &path_);
  identity_ = file_.GetIdentity();
  return result;
}

bool WorkingFile::IsSameFileAs(const FileIdentity& identity) const {
  return identity == target_identity_ || identity == identity_;
}

HRESULT WorkingFile::Commit() {
  if (Failed(file_.Flush()) || !OwnsWorkingName() || Failed(file_.Close()) ||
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
  return identity_ && FileIdentity::Of(path_) == identity_;
}
