#include "bundles/writer/admission.h"

#include <sys/stat.h>

#include <string>
#include <utility>

#include "bundles/neighbours.h"
#include "bundles/trace.h"
#include "bundles/writer/working_file.h"
#include "platform/bundles/format.h"
#include "platform/bundles/result_codes.h"
#include "system/paths/errors.h"
#include "system/paths/path.h"

namespace {

// The index separates folders by "/" only.
std::optional<EntryPath> InIndexForm(std::optional<EntryPath> path) {
  if (!path) return std::nullopt;
  std::optional<std::string> folder = NormalizeEntryFolder(path->folder);
  if (!folder) return std::nullopt;
  return EntryPath{std::move(*folder), std::move(path->name)};
}

}  // namespace

HRESULT Admission::Init(const ZORSysPath& bundle, const ZORSysPath* root,
                        const ZORSysPath* marker) {
  if (!bundle.IsValid() || (root != nullptr && !root->IsValid())) return kFail;
  root_ = MakeAbsolutePath((root != nullptr ? *root : FolderOf(bundle)).Utf8());
  bundle_under_root_ = ZORSysParsePath(bundle.Utf8(), root_);

  HRESULT result = kOk;
  if (marker != nullptr) filter_ = std::make_unique<ZORSysBundleFileFilter>(result, *marker, root);
  return result;
}

HRESULT Admission::Examine(const ZORSysPath& file, bool runtime, Verdict* verdict) const {
  // Not an exclusion, which callers would count as a success.
  if (!file.IsValid()) return kFail;

  const char* const text = file.Utf8().c_str();
  std::optional<EntryPath> path = ZORSysParsePath(file.Utf8(), root_);
  if (IsBundleItself(file, path)) {
    trace_.Warning("Trying to add bundle itself to itself: %s", text);
    return kBundleFileExcluded;
  }
  if (!runtime) {
    trace_.Warning("File excluded (not runtime data): %s", text);
    return kBundleFileExcluded;
  }
  if (!path) {
    trace_.Warning("File excluded (parsing failed, probably not under factory root path):");
    trace_.Warning("  Path: %s || Root path: %s", text, root_.c_str());
    return kBundleFileExcluded;
  }

  unsigned flags = 0;
  const HRESULT result = GetFlags(file, flags);
  if (result == kBundleFileExcluded)
    trace_.Info("File excluded by Filemarker: %s/%s", path->folder.c_str(), path->name.c_str());
  if (Failed(result)) return result;

  path = InIndexForm(std::move(path));
  // Noted for the caller's message; the code stays the one that callers know.
  if (!path) {
    return ZORSysNoteFailure({.result = kFail,
                              .error_number = 0,
                              .call = "EntryOpen",
                              .path = text,
                              .refusal = "\"" + std::string{text} +
                                         "\" cannot be an entry of the bundle: its folder leads "
                                         "out of the bundle's folder"});
  }
  if (IsListFile(path->folder, path->name)) {
    return ZORSysNoteFailure(
        {.result = kFail,
         .error_number = 0,
         .call = "EntryOpen",
         .path = text,
         .refusal = "\"" + std::string{text} +
                    "\" cannot be an entry of the bundle: a name that begins with \"?#\" is "
                    "that of the list of a folder's entries, which the bundle keeps under it; "
                    "rename the file"});
  }
  *verdict = {std::move(*path), (flags & kFileSecable) != 0, (flags & kFileLib) != 0};
  return kOk;
}

std::optional<EntryPath> Admission::EntryPathOf(std::string_view name) const {
  return InIndexForm(name.starts_with('/') ? ZORSysParsePath(name, root_)
                                           : ZORSysParseRelativePath(name));
}

bool Admission::IsBundleItself(const ZORSysPath& file, const std::optional<EntryPath>& path) const {
  // A new bundle has only its name so far.
  if (path && path == bundle_under_root_) return true;
  struct stat status;
  return Succeeded(file.Stat(status)) && bundle_file_.IsSameFileAs({status.st_dev, status.st_ino});
}

HRESULT Admission::GetFlags(const ZORSysPath& file, unsigned& flags) const {
  if (filter_) return filter_->GetFileFlags(flags, file);
  if (IsInBinFolder(file.Utf8())) flags |= kFileLib;
  return kOk;
}
