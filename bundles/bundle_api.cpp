#include "bundles/bundle_api.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bundles/marker/marker_search.h"
#include "bundles/neighbours.h"
#include "bundles/trace.h"
#include "bundles/writer/entry.h"
#include "bundles/writer/factory.h"
#include "bundles/writer/working_file.h"
#include "platform/bundles/entry_path.h"
#include "platform/bundles/index_table.h"
#include "system/paths/errors.h"
#include "system/paths/path.h"

namespace {

void* default_factory = nullptr;

ZORSysBundleFactory* AsFactory(void* handle) { return static_cast<ZORSysBundleFactory*>(handle); }
ZORSysBundleEntry* AsEntry(void* handle) { return static_cast<ZORSysBundleEntry*>(handle); }

// Some refusals are noted behind the code that every other failure has as well: one that an
// earlier call noted must not word a failure of this one.
void ForgetEarlierFailure() { ZORSysNoteFailure(ZORSysFailure{}); }

// A marker file that the caller did not name is one that the caller's message cannot name the
// source of.
HRESULT NamingTheVariable(HRESULT result, const ZORSysPath& forced_marker) {
  std::optional<ZORSysFailure> failure = ZORSysFailureBehind(result);
  const std::string quoted = '"' + forced_marker.Utf8() + '"';
  const std::size_t named = failure ? failure->refusal.find(quoted) : std::string::npos;
  if (named == std::string::npos || failure->path != forced_marker.Utf8()) return result;
  failure->refusal.insert(named + quoted.size(), ", which VEKBundleFMPath names,");
  return ZORSysNoteFailure(*failure);
}

}  // namespace

HRESULT ZORSysRscBundleInitialize(void** factory, const ZORSysPath& bundle, const ZORSysPath* root,
                                  const char* marker_roots, char new_bundle) {
  const std::optional<ZORSysPath> marker = FindMarkerFile(marker_roots);
  return ZORSysRscBundleInitialize(factory, bundle, root, marker ? &*marker : nullptr, new_bundle);
}

HRESULT ZORSysRscBundleInitialize(void** factory, const ZORSysPath& bundle, const ZORSysPath* root,
                                  const ZORSysPath* marker, char new_bundle) {
  ForgetEarlierFailure();
  if (factory == nullptr) return kFail;
  if (*factory != nullptr) {
    if (!new_bundle) {
      BundleTrace{}.Warning(
          "ZORSysRscBundleInitialize called more than once with no new bundle need. It shouldn't. "
          "Call ignored and previous bundle used.");
      return kOk;
    }
    if (const HRESULT result = ZORSysRscBundleFinalize(factory); Failed(result)) return result;
  }

  const ZORSysPath root_folder = root != nullptr ? *root : FolderOf(bundle);
  const std::optional<ZORSysPath> forced_marker = MarkerFileOfProcessEnvironment();
  HRESULT result;
  auto created = std::make_unique<ZORSysBundleFactory>(
      bundle, new_bundle, &root_folder, forced_marker ? &*forced_marker : marker, &result);
  if (Failed(result)) return forced_marker ? NamingTheVariable(result, *forced_marker) : result;
  *factory = created.release();
  return kOk;
}

HRESULT ZORSysRscBundleEntryOpen(void* factory, void** entry, const ZORSysPath& path, int runtime,
                                 unsigned size, bool replace, bool compress) {
  ForgetEarlierFailure();
  if (entry == nullptr) return kFail;
  *entry = nullptr;
  if (factory == nullptr) return kFail;

  std::unique_ptr<ZORSysBundleEntry> opened;
  HRESULT result = AsFactory(factory)->GetBundleEntry(opened, path, runtime, size, compress);
  // A relative `path` starts from the working folder, a relative entry name from the root.
  if (result == kBundleEntryExists && replace &&
      Succeeded(AsFactory(factory)->DeleteEntry(MakeAbsolutePath(path.Utf8()))))
    result = AsFactory(factory)->GetBundleEntry(opened, path, runtime, size, compress);
  if (Succeeded(result)) *entry = opened.release();
  return result;
}

HRESULT ZORSysRscBundleEntryWrite(void* entry, const char* bytes, int length, unsigned* total) {
  if (entry == nullptr || bytes == nullptr) return kFail;
  if (length < 0) {
    AsEntry(entry)->Drop();
    return kFail;
  }
  return AsEntry(entry)->WriteBundleEntry(bytes, length, total);
}

HRESULT ZORSysRscBundleEntryWrite(void* entry, const ZORSysPath& file) {
  return entry != nullptr ? AsEntry(entry)->WriteBundleEntry(file) : kFail;
}

HRESULT ZORSysRscBundleEntryClose(void** entry) {
  if (entry == nullptr || *entry == nullptr) return kFail;
  const std::unique_ptr<ZORSysBundleEntry> owned{AsEntry(std::exchange(*entry, nullptr))};
  return owned->CloseBundleEntry();
}

HRESULT ZORSysRscBundleEntryDelete(void* factory, const char* name) {
  return factory != nullptr && name != nullptr ? AsFactory(factory)->DeleteEntry(name) : kFail;
}

HRESULT ZORSysRscBundleEntryGetInfo(void* factory, const char* name,
                                    ZORSysRscBundleEntryInfo& info) {
  if (factory == nullptr || name == nullptr) return kFail;
  ZORSysIndexEntry* entry = nullptr;
  if (const HRESULT result = AsFactory(factory)->FindEntry(name, &entry); Failed(result)) {
    BundleTrace{}.Error(Here{},
                        "ZORSysRscBundleEntryGetInfo - Fail to get index entry for %s, l_Rc: %d",
                        name, result);
    return result;
  }
  if (!entry->IsComplete()) {
    info = {.raw_size = -1};
    BundleTrace{}.Error(Here{},
                        "ZORSysRscBundleEntryGetInfo - we waited end of worker thread but size of "
                        "GetRawSize() is still %lld (for %s)",
                        static_cast<long long>(info.raw_size), name);
    return kFail;
  }
  info = {.checksum = entry->GetChecksum().data(),
          .checksum_size = sizeof(BundleChecksum),
          .raw_size = entry->GetRawSize(),
          .stored_size = entry->GetCompSize(),
          .secable = entry->GetIsSecable(),
          .lib = entry->GetIsLib()};
  return kOk;
}

ZORSysRscResult** ZORSysRscBundleGetResults(void* factory, unsigned* count) {
  if (factory != nullptr) return AsFactory(factory)->GetJobsResults(count);
  if (count != nullptr) *count = 0;
  return nullptr;
}

HRESULT ZORSysRscBundleFinalize(void** factory) {
  if (factory == nullptr) return kFail;
  const std::unique_ptr<ZORSysBundleFactory> owned{AsFactory(std::exchange(*factory, nullptr))};
  return owned ? owned->FinalizeBundle() : kOk;
}

void ZORSysRscBundleAbandon(void** factory) {
  if (factory == nullptr || *factory == nullptr) return;
  std::unique_ptr<ZORSysBundleFactory> { AsFactory(std::exchange(*factory, nullptr)) } -> Abandon();
}

HRESULT ZORSysRscBundleClearLeftover(const ZORSysPath& bundle) {
  return WorkingFile::ClearLeftoverOf(bundle.Native());
}

HRESULT ZORSysRscBundleInitialize(const ZORSysPath& bundle, const ZORSysPath* root,
                                  const char* marker_roots, char new_bundle) {
  return ZORSysRscBundleInitialize(&default_factory, bundle, root, marker_roots, new_bundle);
}

HRESULT ZORSysRscBundleInitialize(const ZORSysPath& bundle, const ZORSysPath* root,
                                  const ZORSysPath* marker, char new_bundle) {
  return ZORSysRscBundleInitialize(&default_factory, bundle, root, marker, new_bundle);
}

HRESULT ZORSysRscBundleEntryOpen(void** entry, const ZORSysPath& path, int runtime, unsigned size,
                                 bool replace, bool compress) {
  return ZORSysRscBundleEntryOpen(default_factory, entry, path, runtime, size, replace, compress);
}

HRESULT ZORSysRscBundleEntryDelete(const char* name) {
  return ZORSysRscBundleEntryDelete(default_factory, name);
}

HRESULT ZORSysRscBundleEntryGetInfo(const char* name, ZORSysRscBundleEntryInfo& info) {
  return ZORSysRscBundleEntryGetInfo(default_factory, name, info);
}

ZORSysRscResult** ZORSysRscBundleGetResults(unsigned* count) {
  return ZORSysRscBundleGetResults(default_factory, count);
}

HRESULT ZORSysRscBundleFinalize() { return ZORSysRscBundleFinalize(&default_factory); }
