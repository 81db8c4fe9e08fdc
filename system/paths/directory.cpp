#include "system/paths/directory.h"

#include <fcntl.h>
#include <fnmatch.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>

#include "system/descriptor.h"
#include "system/paths/directory_handle.h"
#include "system/paths/errors.h"
#include "system/paths/native_text.h"
#include "system/paths/path.h"
#include "system/paths/path_text.h"
#include "system/paths/services.h"
#include "system/strings/unicode_string.h"

namespace {

// The usual code of a full file table is kNoMoreEntries, which would pass for an empty folder.
HRESULT ListingFailure(int error_number) {
  return ZORSysErrorToResult(error_number == ENFILE ? EMFILE : error_number);
}

std::string NativePattern(VEKUnicodeString pattern, bool literal_brackets) {
  if (literal_brackets) {
    pattern.ReplaceAll("[", "\\[");
    pattern.ReplaceAll("]", "\\]");
  }
  return sysnet::ToNative(pattern);
}

// A text that makes no valid path may still be a logical name.
HRESULT SetFolder(ZORSysPath& folder, const VEKUnicodeString& text) {
  folder.Set(text);
  if (folder.IsValid()) return kOk;
  ZORSysPathKind kind{};
  if (Failed(ZORSysGetPathKind(text.ConvertToUCChar(), &kind))) return kInvalidArgument;
  if (kind != ZORSysPathKind::kLogicalName && kind != ZORSysPathKind::kMarked) return kNotFound;
  VEKUnicodeString real_path;
  const bool resolved = Succeeded(sysnet::ResolveRealPath(text, real_path));
  return resolved && Succeeded(folder.Set(real_path)) ? kOk : kInvalidArgument;
}

}  // namespace

HRESULT ZORSysDirectoryHandle::Open(const ZORSysPath& folder, const VEKUnicodeString& pattern,
                                    ZORSysPatternOptions options) {
  if (folder.IsAddress()) return kNotImplemented;
  const bool marked = folder.GetFlags() == ZORSysPath::kMarked;
  VEKUnicodeString real_path;
  if (marked && !folder.GetRealPath(real_path)) return kInvalidArgument;
  if (!pattern.IsEmpty()) pattern_ = NativePattern(pattern, options.literal_brackets);
  match_flags_ = options.ignore_case ? FNM_CASEFOLD : 0;
  return OpenAt(AT_FDCWD, (marked ? sysnet::ToNative(real_path) : folder.Native()).c_str(), 0);
}

HRESULT ZORSysDirectoryHandle::OpenAt(int parent, const char* name, int flags) {
  ZORSysDescriptor folder{openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags)};
  if (folder) stream_ = fdopendir(folder.get());
  if (!stream_) return ListingFailure(errno);
  folder.release();
  const HRESULT result = Read();
  return result == kNoMoreEntries ? kNotFound : result;
}

HRESULT ZORSysDirectoryHandle::Read() {
  while (true) {
    errno = 0;
    entry_ = readdir(stream_);
    if (!entry_) return errno == 0 ? kNoMoreEntries : ListingFailure(errno);
    const int match = pattern_.empty() ? 0 : fnmatch(pattern_.c_str(), name(), match_flags_);
    if (match == 0) return kOk;
    if (match != FNM_NOMATCH) return ZORSysErrorToResult(match);
  }
}

HRESULT ZORSysDirectoryHandle::Close() {
  entry_ = nullptr;
  return stream_ ? ZORSysResultOfCall(closedir(std::exchange(stream_, nullptr))) : kFalse;
}

bool ZORSysDirectoryHandle::IsOnDotEntry() const {
  const std::string_view entry = name();
  return entry == "." || entry == "..";
}

HRESULT ZORSysOpenDirectory(ZORSysDirectoryHandle*& handle, const VEKUnicodeString& directory,
                            const VEKUnicodeString& pattern, ZORSysPatternOptions options) {
  handle = nullptr;
  ZORSysPath folder;
  if (const HRESULT result = SetFolder(folder, directory); Failed(result)) return result;
  auto opened = std::make_unique<ZORSysDirectoryHandle>();
  const HRESULT result = opened->Open(folder, pattern, options);
  if (Succeeded(result)) handle = opened.release();
  return result;
}

HRESULT ZORSysReadDirectory(ZORSysDirectoryHandle* handle) {
  return handle ? handle->Read() : kInvalidArgument;
}

HRESULT ZORSysGetDirectoryEntryName(const ZORSysDirectoryHandle* handle, VEKUnicodeString& name) {
  if (!handle || !handle->name()) return kInvalidArgument;
  name = VEKUnicodeString::FromMultiByte(handle->name());
  return kOk;
}

HRESULT ZORSysGetDirectoryEntryInfo(const ZORSysDirectoryHandle* handle, struct stat& record) {
  if (!handle || !handle->name()) return kInvalidArgument;
  return ZORSysResultOfCall(fstatat(handle->descriptor(), handle->name(), &record, 0));
}

HRESULT ZORSysCloseDirectory(ZORSysDirectoryHandle* handle) {
  const std::unique_ptr<ZORSysDirectoryHandle> owned{handle};
  return owned ? owned->Close() : kFalse;
}
