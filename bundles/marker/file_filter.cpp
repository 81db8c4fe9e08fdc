#include "bundles/marker/file_filter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "bundles/marker/marker_parser.h"
#include "bundles/trace.h"
#include "platform/bundles/entry_path.h"
#include "platform/bundles/result_codes.h"
#include "system/paths/errors.h"
#include "system/paths/path.h"

namespace {

constexpr std::string_view kLibraryFolder = "bin";
constexpr char kNoExtension[] = "??";

bool Holds(const std::vector<std::string>& list, std::string_view item) {
  return std::ranges::find(list, item) != list.end();
}

std::string_view FolderText(std::string_view path) {
  const std::size_t separator = path.rfind('/');
  return path.substr(0, separator == std::string_view::npos ? 0 : separator);
}

std::string ExtensionOf(const ZORSysPath& path) {
  VEKUnicodeString extension;
  return Succeeded(path.GetExtension(extension)) ? extension.ToUTF8() : kNoExtension;
}

}  // namespace

bool IsInBinFolder(std::string_view path) {
  const std::string_view folder = FolderText(path);
  return folder.substr(folder.rfind('/') + 1) == kLibraryFolder;
}

ZORSysBundleFileFilterEntry::ZORSysBundleFileFilterEntry(const FileFilterParam& param)
    : relative_path_{ZORSysConvertFromBSlashToSlash(param.relative_path)},
      secable_{ParseCharList(param.secable)},
      excluded_{ParseCharList(param.excluded)},
      included_{ParseCharList(param.included)} {}

std::vector<std::string> ZORSysBundleFileFilterEntry::ParseCharList(std::string_view text) {
  std::vector<std::string> items;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(' ', items.empty() ? 0 : 1), text.size());
    items.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return items;
}

HRESULT ZORSysBundleFileFilterEntry::Apply(std::string_view extension, unsigned& flags) const {
  if (!included_.empty()) {
    if (!Holds(included_, extension)) return kBundleFileExcluded;
    flags |= kFileIncluded;
  }
  if (Holds(excluded_, extension)) return kBundleFileExcluded;
  if (Holds(secable_, extension)) flags |= kFileSecable;
  return kOk;
}

ZORSysBundleFileFilter::ZORSysBundleFileFilter(HRESULT& rc, const ZORSysPath& marker,
                                               const ZORSysPath* root) {
  rc = CreateFilter(marker, root);
}

ZORSysBundleFileFilter::ZORSysBundleFileFilter(HRESULT& rc, const VEKUnicodeString& marker,
                                               const VEKUnicodeString* root) {
  const ZORSysPath root_path = root != nullptr ? ZORSysPath{*root} : ZORSysPath{};
  rc = CreateFilter(ZORSysPath{marker}, root != nullptr ? &root_path : nullptr);
}

HRESULT ZORSysBundleFileFilter::CreateFilter(const ZORSysPath& marker, const ZORSysPath* root) {
  if (root != nullptr) {
    if (!root->IsValid()) return kFail;
    root_ = ZORSysConvertFromBSlashToSlash(MakeAbsolutePath(root->Utf8()));
  }
  // The failures are noted for the caller's message; the codes stay those that callers know.
  const std::string& path = marker.Utf8();
  struct stat status;
  if (const HRESULT found = marker.Stat(status, /*refresh=*/true); Failed(found)) {
    BundleTrace{}.Error(Here{}, "Filemarker not found at: %s", path.c_str());
    const int error = ZORSysErrorOfResult(found).value_or(ENOENT);
    return ZORSysNoteFailure({.result = kFail,
                              .error_number = error,
                              .call = "stat",
                              .path = path,
                              .refusal = "The marker file \"" + path +
                                         "\" cannot be read (stat: " + std::strerror(error) + ")"});
  }
  // A pipe would hold the parser until somebody writes to it.
  if (!S_ISREG(status.st_mode)) {
    BundleTrace{}.Error(Here{}, "Filemarker is not a regular file: %s", path.c_str());
    return ZORSysNoteFailure({.result = kFail,
                              .error_number = 0,
                              .call = "open",
                              .path = path,
                              .refusal = "The marker file \"" + path + "\" is not a regular file"});
  }
  std::vector<FileFilterParam> filters;
  const HRESULT result = ZORSysBundleFileMarkerParser::Read(marker, &filters);
  for (const FileFilterParam& filter : filters) InsertEntry(ZORSysBundleFileFilterEntry{filter});
  loaded_ = Succeeded(result);
  if (!loaded_) {
    return ZORSysNoteFailure({.result = result,
                              .error_number = 0,
                              .call = "Parse",
                              .path = path,
                              .refusal = "The marker file \"" + path +
                                         "\" cannot be read: it is no well-formed XML, or one "
                                         "of its filters lacks its relativepath"});
  }
  return result;
}

void ZORSysBundleFileFilter::InsertEntry(ZORSysBundleFileFilterEntry entry) {
  // The first filter of a folder counts.
  if (position_by_folder_.emplace(entry.relative_path(), entries_.size()).second)
    entries_.push_back(std::move(entry));
}

HRESULT ZORSysBundleFileFilter::GetFileFlags(unsigned& flags, const ZORSysPath& path) const {
  if (!loaded_ || !path.IsValid()) return kFail;
  const ZORSysBundleFileFilterEntry* entry =
      root_.empty()
          ? FindWithoutRoot(ZORSysConvertFromBSlashToSlash(path.Utf8()), flags)
          : FindUnderRoot(ZORSysConvertFromBSlashToSlash(MakeAbsolutePath(path.Utf8())), flags);
  return entry != nullptr ? entry->Apply(ExtensionOf(path), flags) : kBundleFileExcluded;
}

HRESULT ZORSysBundleFileFilter::GetFileFlags(unsigned& flags, const VEKUnicodeString& path) const {
  return GetFileFlags(flags, ZORSysPath{path});
}

const ZORSysBundleFileFilterEntry* ZORSysBundleFileFilter::FindUnderRoot(const std::string& path,
                                                                         unsigned& flags) const {
  if (IsInBinFolder(path)) flags |= kFileLib;
  const std::optional<EntryPath> parsed = ZORSysParsePath(path, root_);
  return parsed ? FindByFolder(parsed->folder) : nullptr;
}

const ZORSysBundleFileFilterEntry* ZORSysBundleFileFilter::FindWithoutRoot(const std::string& path,
                                                                           unsigned& flags) const {
  const ZORSysBundleFileFilterEntry* entry =
      path.starts_with('/') ? FindLongestIn(path) : FindByFolder(std::string{FolderText(path)});
  if (entry != nullptr && entry->relative_path().find(kLibraryFolder) != std::string::npos)
    flags |= kFileLib;
  return entry;
}

const ZORSysBundleFileFilterEntry* ZORSysBundleFileFilter::FindByFolder(
    const std::string& folder) const {
  const auto found = position_by_folder_.find(folder);
  return found != position_by_folder_.end() ? &entries_[found->second] : nullptr;
}

const ZORSysBundleFileFilterEntry* ZORSysBundleFileFilter::FindLongestIn(
    const std::string& path) const {
  const ZORSysBundleFileFilterEntry* longest = nullptr;
  for (const ZORSysBundleFileFilterEntry& entry : entries_) {
    const std::string& folder = entry.relative_path();
    if (longest != nullptr && folder.size() <= longest->relative_path().size()) continue;
    if (path.find(folder) != std::string::npos) longest = &entry;
  }
  return longest;
}
