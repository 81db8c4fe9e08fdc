// What a path asks of the file system and does to it.
#include <sys/random.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>

#include "system/paths/folders.h"
#include "system/paths/native_text.h"
#include "system/paths/path.h"
#include "system/paths/removal.h"
#include "system/paths/services.h"

namespace {

constexpr mode_t kFolderMode = 0777;
constexpr int kMaxTempBaseLength = 255;
constexpr int kTempNameAttempts = 100;

bool IsFolder(const char* path) {
  struct stat record;
  return stat(path, &record) == 0 && S_ISDIR(record.st_mode);
}

HRESULT MakeFolders(const std::string& path) {
  if (IsFolder(path.c_str())) return kOk;
  int status = mkdir(path.c_str(), kFolderMode);
  if (status != 0 && errno == ENOENT) {
    // A parent that cannot be made shows in the last attempt.
    for (auto end = path.find('/', 1); end != path.npos; end = path.find('/', end + 1)) {
      mkdir(path.substr(0, end).c_str(), kFolderMode);
    }
    status = mkdir(path.c_str(), kFolderMode);
  }
  const HRESULT result = ZORSysResultOfCall(status);
  return result == kAlreadyExists && IsFolder(path.c_str()) ? kOk : result;
}

HRESULT AppendRandomLetters(std::string& text) {
  constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char noise[6];
  if (getrandom(noise, sizeof noise, 0) < 0) return ZORSysErrorToResult(errno);
  for (const unsigned char byte : noise) text += kLetters[byte % kLetters.size()];
  return kOk;
}

}  // namespace

// The bytes under which the file system knows this path.
HRESULT ZORSysPath::Locate(std::string& native) const {
  if (!IsValid() || IsAddress()) return kFail;
  if (flags_ != kMarked) {
    native = Native();
    return kOk;
  }
  VEKUnicodeString real_path;
  const HRESULT result = sysnet::ResolveRealPath(ToString(), real_path);
  native = sysnet::ToNative(real_path);
  return result;
}

template <typename Call>
HRESULT ZORSysPath::Change(Call call) const {
  stat_.reset();
  std::string native;
  const HRESULT located = Locate(native);
  return Failed(located) ? located : call(native);
}

bool ZORSysPath::GetRealPath(VEKUnicodeString& real_path) const {
  return flags_ == kMarked && Succeeded(sysnet::ResolveRealPath(ToString(), real_path));
}

HRESULT ZORSysPath::Stat(struct stat& record, bool refresh) const {
  if (IsAddress()) return sysnet::StatAddress(Native(), record);
  if (refresh) stat_.reset();
  if (!stat_) {
    std::string native;
    struct stat fresh;
    HRESULT result = Locate(native);
    if (Succeeded(result)) result = ZORSysResultOfCall(stat(native.c_str(), &fresh));
    if (Failed(result)) return result;
    stat_ = fresh;
  }
  record = *stat_;
  return kOk;
}

bool ZORSysPath::Exists(bool refresh) const {
  struct stat record;
  return Succeeded(Stat(record, refresh));
}

bool ZORSysPath::IsFile(bool refresh) const {
  struct stat record;
  return Succeeded(Stat(record, refresh)) && S_ISREG(record.st_mode);
}

bool ZORSysPath::IsDirectory(bool refresh) const {
  struct stat record;
  return Succeeded(Stat(record, refresh)) && S_ISDIR(record.st_mode);
}

HRESULT ZORSysPath::GetTimes(std::time_t& modified, std::time_t& accessed) const {
  struct stat record;
  if (Failed(Stat(record))) return kFail;
  modified = record.st_mtime;
  accessed = record.st_atime;
  return kOk;
}

bool ZORSysPath::CanRead() const {
  if (IsAddress()) return Exists();
  std::string native;
  return Succeeded(Locate(native)) && eaccess(native.c_str(), R_OK) == 0;
}

bool ZORSysPath::CanWrite() const {
  std::string native;
  return Succeeded(Locate(native)) && eaccess(native.c_str(), W_OK) == 0;
}

HRESULT ZORSysPath::SetTimes(std::time_t modified, std::time_t accessed) const {
  const utimbuf times{.actime = accessed, .modtime = modified};
  return Change(
      [&](const std::string& path) { return ZORSysResultOfCall(utime(path.c_str(), &times)); });
}

HRESULT ZORSysPath::Chmod(mode_t mode) const {
  return Change(
      [&](const std::string& path) { return ZORSysResultOfCall(chmod(path.c_str(), mode)); });
}

HRESULT ZORSysPath::MakeDir() const { return Change(MakeFolders); }

HRESULT ZORSysPath::Remove(bool recursive) const {
  return Change([&](const std::string& path) { return sysnet::RemovePath(path, recursive); });
}

HRESULT ZORSysPath::Move(const ZORSysPath& target) const {
  for (const ZORSysPath* path : {this, &target}) {
    if (!path->IsAbsolute() && !path->IsRelative()) return kFail;
    path->stat_.reset();
  }
  return ZORSysResultOfCall(std::rename(Native().c_str(), target.Native().c_str()));
}

HRESULT ZORSysPath::SetToTempFileName(const VEKUnicodeString* prefix, const ZORSysPath* directory) {
  Text base = (directory ? *directory : ZORSysPath{sysnet::kTemporaryFolder}).text_;
  if (base.utf8.empty()) return Invalidate(kFail);
  if (!base.utf8.ends_with('/')) base.Append(Text{std::string_view{"/"}});
  const int room = kMaxTempBaseLength - static_cast<int>(base.utf8.size());
  if (prefix && prefix->GetLengthInChar() <= room) base.Append(Text{*prefix});

  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::string suffix = "_";
    if (const HRESULT result = AppendRandomLetters(suffix); Failed(result))
      return Invalidate(result);
    Text name = base;
    name.Append(Text{suffix});
    struct stat record;
    const HRESULT found = ZORSysResultOfCall(lstat(name.Native().c_str(), &record));
    if (found == kNotFound) return SetText(std::move(name));
    if (Failed(found)) return Invalidate(found);
  }
  return Invalidate(kAlreadyExists);
}
