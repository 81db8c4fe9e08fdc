#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "bundles/neighbours.h"
#include "bundles/tool/causes.h"
#include "bundles/tool/open_resource.h"
#include "bundles/tool/tool_run.h"
#include "bundles/writer/working_file.h"
#include "platform/bundles/bundle_handler.h"
#include "platform/bundles/entry_path.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/resolution.h"
#include "setupbase/io/trust.h"
#include "system/paths/path.h"

namespace {

namespace fs = std::filesystem;

// Also true for a link that leads nowhere. Running as root, the name is looked for through the
// walk, so that her link on the way is refused and tells her nothing of a folder closed to her.
bool IsTaken(const std::string& path) {
  const ZORInsIO::Resolved entry = ZORInsIO::ResolveParent(path);
  struct stat status;
  return entry.Error() == 0 &&
         fstatat(entry.Folder(), entry.Name(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether deleting `folder` would delete the bundle, or the link through which it was named.
bool HoldsBundle(const ZORSysPath& folder, const ZORSysPath& bundle) {
  std::error_code error;
  const fs::path real_folder = fs::canonical(folder.Native(), error);
  const fs::path real_file = fs::canonical(bundle.Native(), error);
  const fs::path as_named = fs::canonical(FolderOf(bundle).Native(), error) / real_file.filename();
  return ZORSysParsePath(real_file.native(), real_folder.native()) ||
         ZORSysParsePath(as_named.native(), real_folder.native());
}

// Running as root, a folder that another user may change, or one above it, would let that user
// steer root's files to wherever they like.
bool IsTrustedDestination(const ToolRun& run, const std::string& folder) {
  const std::string why = ZORInsIO::WhyRootMayNotTrust(folder);
  if (why.empty()) return true;
  run.trace.Error(Here{}, "Cannot unpack to '%s': %s", folder.c_str(), why.c_str());
  run.trace.Info("Set %s to unpack there all the same", ZORInsIO::kAllowUntrustedSwitch);
  return false;
}

bool MayUseFolder(const ToolRun& run, const ZORSysPath& folder, const ZORSysPath& bundle) {
  if (!folder.IsDirectory() || (run.options.force && !HoldsBundle(folder, bundle))) return true;
  run.trace.Error(Here{}, "Path '%s' exists", folder.Utf8().c_str());
  if (!run.options.force) run.SuggestForce();
  return false;
}

// Moves the folder away first, so that its name never stands for half of it.
bool RemoveFolder(const ToolRun& run, const ZORSysPath& folder) {
  const ZORSysPath aside = WorkingNameOf(folder);
  if (IsTaken(aside.Native()) || Failed(folder.Move(aside))) {
    run.trace.Error(Here{}, "Fail at moving dir to remove to temp path '%s'", aside.Utf8().c_str());
    return false;
  }
  if (Succeeded(aside.Remove(/*recursive=*/true))) return true;
  run.trace.Error(Here{}, "Error at removing '%s'", aside.Utf8().c_str());
  return false;
}

// Running as root, a folder that another user put there between the check and the making is
// refused by the file layer, with the reason; one of root's own is not fresh, and fails as well.
bool MakeEmptyFolder(const ToolRun& run, const ZORSysPath& folder) {
  if (folder.IsDirectory(/*refresh=*/true) && !RemoveFolder(run, folder)) return false;
  ZORInsIO::ForgetOpenedFolders();
  if (ZORInsIO::CreateDir(folder.Native())) return true;
  run.trace.Error(Here{}, "Error at creating '%s'", folder.Utf8().c_str());
  return false;
}

bool PrepareFolders(const ToolRun& run, const ZORSysPath& bundle, const ZORSysPath& destination) {
  std::vector<ZORSysPath> folders{destination};
  if (run.options.to_dir_bin != nullptr) folders.emplace_back(run.options.to_dir_bin);
  const auto may_use = [&](const ZORSysPath& folder) { return MayUseFolder(run, folder, bundle); };
  const auto make = [&](const ZORSysPath& folder) { return MakeEmptyFolder(run, folder); };
  return std::ranges::all_of(folders, may_use) && std::ranges::all_of(folders, make);
}

// Goes on after a failure, and answers the first.
// The entries are written below `opened`, the destination as made, never by their paths.
HRESULT Extract(const ToolRun& run, const ZORSysBundleHandlerImpl& reader,
                const std::string& destination, int opened, ExtractFailure& failure) {
  if (run.options.search_order.empty()) return reader.ExtractFileAll(destination, &failure, opened);
  HRESULT first_failure = kOk;
  for (const char* folder : run.options.search_order) {
    ExtractFailure this_failure;
    const HRESULT result = reader.ExtractFileForRelPath(destination, folder, &this_failure, opened);
    if (Succeeded(first_failure)) std::tie(first_failure, failure) = std::tie(result, this_failure);
  }
  return first_failure;
}

void SayWhyNotUnpacked(const ToolRun& run, const ExtractFailure& failure) {
  run.trace.Error(Here{}, "Cannot unpack '%s': %s", failure.path.c_str(),
                  failure.error_number != 0
                      ? std::strerror(failure.error_number)
                      : "the bundle is damaged there, or the name leads outside the destination");
}

int UnpackAsOlderArchive(const ToolRun& run, const ZORSysPath& bundle,
                         const ZORSysPath& destination) {
  run.verbose.Info("Try to deploy in old-school mode...");
  if (run.options.to_dir_bin != nullptr)
    run.verbose.Warning("Destination directory (bin) '%s' is ignored", run.options.to_dir_bin);
  return ZORSysArchiveUnpackA(destination.Native(), run.BundleToRead(bundle.Native()));
}

int UnpackFolders(const ToolRun& run, const ZORSysPath& bundle, const ZORSysPath& destination) {
  ZORSysBundleHandlerImpl reader;
  if (Failed(reader.OpenBundle(run.BundleToRead(bundle.Native())))) {
    run.trace.Error(Here{}, "ERROR at opening bundle %s", run.options.from_file);
    return kCommandFailed;
  }
  if (!PrepareFolders(run, bundle, destination)) return kCommandFailed;

  // An unguarded run opens the folder by its path.
  const std::shared_ptr<const ZORInsIO::OpenedFolder> opened =
      ZORInsIO::OpenFolder(destination.Native());
  ExtractFailure failure;
  const HRESULT result = Extract(run, reader, destination.Native(),
                                 opened ? opened->descriptor.Get() : AT_FDCWD, failure);
  if (Succeeded(result)) return 0;
  if (!failure.path.empty()) {
    SayWhyNotUnpacked(run, failure);
    return kCommandFailed;
  }
  // A bundle that is damaged or points outside the destination gets no second chance.
  return result == kFail ? kCommandFailed : UnpackAsOlderArchive(run, bundle, destination);
}

int Deploy(const ToolRun& run, const std::string& target, std::string_view content) {
  if (IsTaken(target)) {
    if (!run.options.force) {
      run.trace.Error(Here{}, "Resource file path '%s' exists", target.c_str());
      run.SuggestForce();
      return kCommandFailed;
    }
    run.verbose.Info("Resource file path '%s' exists, so will be replaced", target.c_str());
  }
  WorkingFile working;
  HRESULT result = working.Create(target);
  if (Succeeded(result)) result = working.file().Write(content, 0);
  if (Succeeded(result)) result = working.Commit();
  if (Failed(result)) {
    // The file calls leave their reason in errno and answer only kFail.
    const std::string cause = result == kFail ? std::strerror(errno) : CauseOf(result);
    run.trace.Error(Here{}, "Error at creating '%s': %s", target.c_str(), cause.c_str());
    return kCommandFailed;
  }
  run.trace.Info("Resource file '%s' deployed", target.c_str());
  return 0;
}

int UnpackResource(const ToolRun& run, const ZORSysPath& bundle, const ZORSysPath& destination) {
  const char* const name = run.options.name;
  run.trace.Info("Deploying resource '%s'...", name);
  run.trace.Info("...to directorty '%s'", destination.Utf8().c_str());

  OpenResource resource{run};
  if (Failed(resource.OpenBundle(FolderOf(bundle).Native(), bundle.GetName().Native().c_str()))) {
    run.trace.Error(Here{}, "ERROR at opening bundle %s", run.options.from_file);
    return kCommandFailed;
  }
  // Names are resolved before they are looked up, so the one found cannot lead outside.
  if (Failed(resource.Find())) {
    run.trace.Error(Here{}, "ERROR at opening handle on bundle resource %s", name);
    return kCommandFailed;
  }
  ByteBuffer content;
  if (resource.size() == 0 || !content.Resize(resource.size()) ||
      Failed(ZORSysRscRead(resource.get(), content.data(), content.size()))) {
    run.trace.Error(Here{}, "ERROR at reading bundle resource %s", name);
    return kCommandFailed;
  }
  return Deploy(run, EntryPath::JoinPath(destination.Native(), resource.relative_path()),
                content.view());
}

std::optional<ZORSysPath> ChooseDestination(const ToolRun& run, const ZORSysPath& bundle) {
  if (run.options.to_dir == nullptr) {
    if (FolderOf(bundle).IsDirectory()) return ZORSysPath{bundle}.RemExtension();
    run.trace.Error(Here{}, "!!! Parent path of destination directory '%s' does NOT exists !!!",
                    run.options.from_file);
    return std::nullopt;
  }
  const ZORSysPath destination{run.options.to_dir};
  if (destination.IsValid()) return destination;
  run.trace.Error(Here{}, "!!! Fail at set dest directory '%s' to string !!!", run.options.to_dir);
  return std::nullopt;
}

}  // namespace

int Unpack(const ToolRun& run) {
  const char* const source = run.options.from_file != nullptr ? run.options.from_file : "";
  const ZORSysPath bundle{source};
  if (!ZORSysPath{run.BundleToRead(source).c_str()}.IsFile()) {
    struct stat status;
    if (stat(run.BundleToRead(source).c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
      run.trace.Error(Here{}, "!!! Source file '%s' is no regular file !!!", source);
    } else {
      run.trace.Error(Here{}, "!!! Source file '%s' does NOT exists !!!", source);
    }
    return kCommandFailed;
  }
  const std::optional<ZORSysPath> destination = ChooseDestination(run, bundle);
  if (!destination || !IsTrustedDestination(run, destination->Native())) return kCommandFailed;
  if (run.options.to_dir_bin != nullptr && !IsTrustedDestination(run, run.options.to_dir_bin))
    return kCommandFailed;
  run.verbose.Info("Destination directory set to '%s'", destination->Utf8().c_str());

  const int result = run.options.name != nullptr ? UnpackResource(run, bundle, *destination)
                                                 : UnpackFolders(run, bundle, *destination);
  run.verbose.Info("Dispatch bundle '%s' %s", source, result == 0 ? "ok" : "KO");
  return result;
}
