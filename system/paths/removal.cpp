#include "system/paths/removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/paths/directory_handle.h"
#include "system/paths/errors.h"

namespace sysnet {
namespace {

HRESULT RemoveFolder(int parent, const char* name, bool recursive);

HRESULT RemoveEntry(int folder, const char* name, bool recursive) {
  // The system itself tells a real folder from everything else, with no moment in between.
  if (unlinkat(folder, name, 0) == 0) return kOk;
  const HRESULT refusal = ZORSysErrorToResult(errno);
  struct stat record;
  if (fstatat(folder, name, &record, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(record.st_mode)) {
    return refusal;
  }
  return recursive ? RemoveFolder(folder, name, recursive) : kOk;
}

// Works relative to the open folder, so that a link put in its place meanwhile leads nowhere.
HRESULT RemoveEntries(int parent, const char* name, bool recursive) {
  ZORSysDirectoryHandle listing;
  HRESULT result = listing.OpenAt(parent, name, O_NOFOLLOW);
  for (; Succeeded(result); result = listing.Read()) {
    if (listing.IsOnDotEntry()) continue;
    result = RemoveEntry(listing.descriptor(), listing.name(), recursive);
    if (Failed(result)) return result;
  }
  return result == kNoMoreEntries ? kOk : result;
}

HRESULT RemoveFolder(int parent, const char* name, bool recursive) {
  if (const HRESULT result = RemoveEntries(parent, name, recursive); Failed(result)) return result;
  if (unlinkat(parent, name, AT_REMOVEDIR) == 0) return kOk;
  return ZORSysErrorToResult(errno == EEXIST ? ENOTEMPTY : errno);
}

}  // namespace

HRESULT RemovePath(std::string path, bool recursive) {
  // With a final '/' the system would follow a link.
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  struct stat record;
  if (lstat(path.c_str(), &record) != 0) return kFail;
  return S_ISDIR(record.st_mode) ? RemoveFolder(AT_FDCWD, path.c_str(), recursive)
                                 : ZORSysResultOfCall(unlink(path.c_str()));
}

}  // namespace sysnet
