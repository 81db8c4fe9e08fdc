#include "bundles/writer/upgrade.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "bundles/neighbours.h"
#include "bundles/trace.h"
#include "bundles/writer/factory.h"
#include "bundles/writer/working_file.h"
#include "platform/bundles/bundle_handler.h"
#include "platform/bundles/result_codes.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/trust.h"
#include "system/paths/errors.h"
#include "system/paths/path.h"

namespace {

// Marks the folder as a rebuild's own. No entry can bear this name, so none is unpacked over it.
constexpr char kRebuildMark[] = "?#rebuild";

bool IsOwnedByUs(const std::string& path, mode_t type) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == type &&
         status.st_uid == ZORInsIO::RunningUser();
}

// Nobody else rebuilds the bundle while we hold its working file, so a marked folder of ours is
// what a killed rebuild left.
bool IsLeftByKilledRebuild(const std::string& folder) {
  return IsOwnedByUs(folder, S_IFDIR) && IsOwnedByUs(folder + "/" + kRebuildMark, S_IFREG);
}

std::string UserName(uid_t user) {
  passwd entry;
  passwd* found = nullptr;
  char buffer[1024];
  if (getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    return found->pw_name;
  return "uid " + std::to_string(user);
}

void SayWhoseItIs(const std::string& folder) {
  struct stat status;
  if (lstat(folder.c_str(), &status) != 0) return;
  std::printf(
      " %s belongs to %s and was not left by an update of this bundle: move it away, then run the "
      "update again\n",
      folder.c_str(), UserName(status.st_uid).c_str());
}

// Anything else that stands there is somebody else's: it would be packed in, then deleted.
HRESULT CreateTemporaryFolder(const ZORSysPath& folder, std::optional<FileIdentity>* mark) {
  const std::string path = folder.Native();
  // Running as root, the folder that holds it is one that no other user can steer: the walk throws
  // otherwise. What is unpacked into it afterwards goes by its path.
  const ZORInsIO::Resolved at = ZORInsIO::ResolveParent(path);
  if (at.Error() != 0) return ZORSysErrorToResult(at.Error());
  // Nor may another user move the folder aside for her link while the bundle is unpacked into it.
  if (const std::string why = ZORInsIO::WhyRootMayNotTrust(path); !why.empty()) {
    std::printf(" ERROR : Cannot create temp directory %s: %s\n", path.c_str(), why.c_str());
    return kAccessDenied;
  }
  if (IsLeftByKilledRebuild(path)) folder.Remove(/*recursive=*/true);
  if (mkdirat(at.Folder(), at.Name(), S_IRWXU) != 0) {
    const int error = errno;
    std::printf(" ERROR : Cannot create temp directory %s\n", path.c_str());
    if (error == EEXIST) SayWhoseItIs(path);
    return ZORSysErrorToResult(error);
  }
  ZORSysFileDescriptor file;
  const HRESULT result =
      file.Open(path + "/" + kRebuildMark, ZORSysFileDescriptor::Mode::kCreateNew);
  *mark = file.GetIdentity();
  if (Failed(result) || !*mark) {
    rmdir(path.c_str());
    return Failed(result) ? result : kFail;
  }
  return kOk;
}

}  // namespace

HRESULT CheckVersionIsKnown(const ZORSysBundleHandlerImpl& reader) {
  if (reader.GetVersion() <= BundleHeader::kNewestVersion) return kOk;
  BundleTrace{}.Error(Here{},
                      "Trying to edit a bundle version not coherent (last version known is %d, "
                      "edited bundle is %d)",
                      BundleHeader::kNewestVersion, reader.GetVersion());
  return kBundleVersionTooNew;
}

HRESULT RebuildBundle(ZORSysBundleHandlerImpl& reader, WorkingFile claimed) {
  // The reader may read the bundle through a descriptor's name; the claim names its place.
  const ZORSysPath bundle{claimed.target().c_str()};
  const ZORSysPath folder = WorkingNameOf(ZORSysPath{bundle}.RemExtension());
  // The factory holds the claim, and so keeps other rebuilds out of the folder, until it is gone.
  HRESULT result;
  ZORSysBundleFactory factory{std::move(claimed), folder, &result};
  std::optional<FileIdentity> mark;
  if (Succeeded(result)) result = CreateTemporaryFolder(folder, &mark);
  if (Succeeded(result)) result = reader.ExtractFileAll(folder.Native());
  reader.CloseBundle();
  if (Succeeded(result)) return factory.PackRemoveAndFinalize(folder, *mark);
  if (mark) folder.Remove(/*recursive=*/true);
  factory.Abandon();
  return result;
}
