#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <span>
#include <string>

#include "bundles/marker_api.h"
#include "bundles/neighbours.h"
#include "bundles/tool/causes.h"
#include "bundles/tool/tool_run.h"
#include "bundles/writer/factory.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/trust.h"
#include "system/paths/errors.h"
#include "system/paths/path.h"

namespace {

// /path/dir gives /path/dir.ZORRsc.
std::optional<ZORSysPath> BundleBeside(const ToolRun& run, const ZORSysPath& source) {
  const std::string name = source.GetName().Utf8();
  ZORSysPath bundle = source;
  if (!FolderOf(source).IsDirectory()) {
    run.trace.Error(Here{}, "!!! Parent path of source directory '%s' does NOT exists !!!",
                    run.options.from_dir);
  } else if (name.empty() || name == "." || name == "..") {
    run.trace.Error(Here{}, "!!! Bundle name is empty !!!");
  } else if (Failed(bundle.AddExtension("ZORRsc"))) {
    run.trace.Error(Here{}, "!!! Cannot set bundle name !!!");
  } else {
    run.verbose.Info("Bundle path set to '%s'", bundle.Utf8().c_str());
    return bundle;
  }
  return std::nullopt;
}

std::optional<ZORSysPath> ChooseBundle(const ToolRun& run, const ZORSysPath& source) {
  if (run.options.to_file == nullptr) return BundleBeside(run, source);
  const ZORSysPath bundle{run.options.to_file};
  if (bundle.IsValid()) return bundle;
  run.trace.Error(Here{}, "!!! Path '%s' NOT set !!!", run.options.to_file);
  return std::nullopt;
}

// Running as root, a folder that another user may change, or one above it, would let that user
// swap what root writes there, or take root's bundle for hers.
bool IsTrustedFolderOf(const ToolRun& run, const ZORSysPath& bundle) {
  const std::string folder = FolderOf(bundle).Native();
  const std::string why = ZORInsIO::WhyRootMayNotTrust(folder);
  if (why.empty()) return true;
  run.trace.Error(Here{}, "Cannot write bundle '%s': %s", bundle.Utf8().c_str(), why.c_str());
  run.trace.Info("Set %s to write there all the same", ZORInsIO::kAllowUntrustedSwitch);
  return false;
}

bool MayWrite(const ToolRun& run, const ZORSysPath& bundle) {
  if (!IsTrustedFolderOf(run, bundle)) return false;
  if (!bundle.Exists()) return true;
  if (run.options.force) {
    run.verbose.Info("Resource file path '%s' exists, so will be replaced", bundle.Utf8().c_str());
    return true;
  }
  run.trace.Error(Here{}, "Bundle file '%s' exists", bundle.Utf8().c_str());
  run.SuggestForce();
  return false;
}

void SayWhyNotWritten(const ToolRun& run, const ZORSysPath& bundle, HRESULT result) {
  // The writer works under a fixed name beside the bundle, and clears only a file that it left.
  const std::string working = WorkingNameOf(bundle).Utf8() + ".new";
  struct stat status;
  if (lstat(working.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    const char* const kind = S_ISDIR(status.st_mode) ? "a folder"
                             : S_ISLNK(status.st_mode)
                                 ? "a link"
                                 : ZORInsIO::DescribeSpecialKind(status.st_mode);
    run.trace.Error(Here{},
                    "Cannot write bundle '%s': '%s', the name that the writer works under, "
                    "is taken by %s of %s, which is no file of its own; remove it, then pack again",
                    bundle.Utf8().c_str(), working.c_str(), kind,
                    ZORInsIO::DescribeUser(status.st_uid).c_str());
    return;
  }
  run.trace.Error(Here{}, "Cannot write bundle '%s': %s", bundle.Utf8().c_str(),
                  CauseOf(result).c_str());
}

int Build(const ToolRun& run, const ZORSysPath& source, const ZORSysPath& bundle,
          const ZORSysPath* marker) {
  HRESULT result;
  if (run.options.expansion) {
    result = ZORSysRscObbCreate(source, bundle, marker);
    if (Failed(result)) SayWhyNotWritten(run, bundle, result);
    return Succeeded(result) ? 0 : kCommandFailed;
  }

  ZORSysBundleFactory factory{bundle, /*new_bundle=*/true, &source, marker, &result};
  if (Failed(result)) {
    SayWhyNotWritten(run, bundle, result);
    return kCommandFailed;
  }
  result = factory.PackAndFinalize(source, run.options.compress);

  unsigned count = 0;
  ZORSysRscResult** failures = factory.GetJobsResults(&count);
  for (const ZORSysRscResult* failure : std::span{failures, count}) {
    // Noted again on this thread, so that the cause is worded with what the job met.
    if (failure->failure()) ZORSysNoteFailure(*failure->failure());
    run.trace.Error(Here{}, "FAILED to include %s: %s", failure->text().c_str(),
                    CauseOf(failure->code()).c_str());
  }
  if (Failed(result) && count == 0) SayWhyNotWritten(run, bundle, result);
  return result;
}

}  // namespace

int Pack(const ToolRun& run) {
  const ToolOptions& options = run.options;
  if (options.name != nullptr) {
    run.trace.Error(Here{}, "Option '--name' cannot be used with command '-%c'", 'p');
    return kCommandFailed;
  }
  if (options.from_dir == nullptr) return kCommandFailed;
  const ZORSysPath source{options.from_dir};
  if (!source.IsDirectory()) {
    run.trace.Error(Here{}, "!!! Directort path '%s' does NOT exist !!!", options.from_dir);
    return kCommandFailed;
  }

  const std::optional<ZORSysPath> bundle = ChooseBundle(run, source);
  if (!bundle || !MayWrite(run, *bundle)) return kCommandFailed;
  run.verbose.Info("Bundle file path is '%s'", bundle->Utf8().c_str());

  // A bundle packed without the filter that was asked for would hold what the filter keeps out.
  const ZORSysPath marker{run.checked_marker ? run.checked_marker->c_str() : options.marker_file};
  const bool filtered = options.marker_file != nullptr;
  if (filtered && !marker.IsFile()) {
    struct stat status;
    run.trace.Error(Here{},
                    lstat(options.marker_file, &status) != 0 && errno == ENOENT
                        ? "The marker file '%s' is missing: nothing was packed"
                        : "The marker file '%s' is no regular file: nothing was packed",
                    options.marker_file);
    return kCommandFailed;
  }
  if (filtered) run.verbose.Info("File marker path set to '%s'", options.marker_file);

  const int result = Build(run, source, *bundle, filtered ? &marker : nullptr);
  if (result == 0) {
    run.verbose.Info("Build bundle ok");
  } else {
    run.verbose.Error(Here{}, "Build bundle KO");
  }
  return result;
}

int Modernize(const ToolRun& run) {
  const char* const bundle = run.options.from_file;
  if (bundle == nullptr) {
    run.trace.Error(Here{}, "!!! Path for bundle not given !!!");
    return kCommandFailed;
  }
  if (!IsTrustedFolderOf(run, ZORSysPath{bundle})) return kCommandFailed;
  const HRESULT result = ZORSysBundleFactory::EnsureBundleUpToDate(ZORSysPath{bundle});
  if (result != kOk) {
    run.trace.Error(Here{}, "!!! Error during update of bundle %s !!!", bundle);
    run.trace.Error(Here{}, "Cause: %s", CauseOf(result).c_str());
  }
  return result;
}
