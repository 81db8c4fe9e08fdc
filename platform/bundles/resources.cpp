#include "platform/bundles/resources.h"

#include <memory>
#include <optional>
#include <utility>

#include "platform/bundles/bundle_handler.h"
#include "platform/bundles/bytes.h"
#include "platform/bundles/entry_path.h"

struct ZORSysRscHandle {
  std::shared_ptr<const ZORSysBundleHandlerImpl> bundle;
};

struct ZORSysRscResource {
  std::shared_ptr<const ZORSysBundleHandlerImpl> bundle;
  const ZORSysIndexEntry& entry;
  std::uint64_t position = 0;
  ByteBuffer content{};  // Filled only for a caller that reads piece by piece.
};

namespace {

template <typename Object>
HRESULT Free(Object** slot) {
  if (slot == nullptr || *slot == nullptr) return kFail;
  delete std::exchange(*slot, nullptr);
  return kOk;
}

const ZORSysIndexEntry* Find(const ZORSysBundleHandlerImpl& bundle, std::string_view folder,
                             std::string_view name) {
  const std::optional<EntryPath> path = ZORSysParseRelativePath(EntryPath::JoinPath(folder, name));
  return path ? bundle.FindResource(*path) : nullptr;
}

const ZORSysIndexEntry* Search(const ZORSysBundleHandlerImpl& bundle,
                               const ZORSysRscSearchPath* search_path, std::string_view name) {
  if (search_path == nullptr || search_path->folders().empty()) return Find(bundle, "", name);
  for (const std::string& folder : search_path->folders())
    if (const ZORSysIndexEntry* entry = Find(bundle, folder, name)) return entry;
  return nullptr;
}

HRESULT ReadPiece(ZORSysRscResource& resource, char* buffer, std::uint64_t size) {
  if (resource.position == 0) {
    const HRESULT result = resource.bundle->GetContentForIndex(resource.content, resource.entry);
    if (Failed(result)) return result;
  }
  if (size > 0) resource.content.view().copy(buffer, size, resource.position);
  return kOk;
}

}  // namespace

HRESULT ZORSysRscSearchPath::Add(std::string_view folder) {
  std::optional<std::string> normal = NormalizeEntryFolder(folder);
  if (!normal) return kInvalidArgument;
  folders_.push_back(std::move(*normal));
  return kOk;
}

const char* ZORSysRscGetBundleName() { return "Resources.ZORRsc"; }

HRESULT ZORSysRscInitializeEx(std::string_view folder, std::string_view bundle_name,
                              ZORSysRscHandle** handle) {
  if (handle == nullptr) return kFail;
  auto bundle = std::make_shared<ZORSysBundleHandlerImpl>();
  const HRESULT result = bundle->OpenBundle(EntryPath::JoinPath(folder, bundle_name));
  *handle = Succeeded(result) ? new ZORSysRscHandle{std::move(bundle)} : nullptr;
  return result;
}

HRESULT ZORSysRscFinalizeEx(ZORSysRscHandle** handle) { return Free(handle); }

HRESULT ZORSysRscListEntries(const ZORSysRscHandle* handle, std::vector<std::string>& paths) {
  if (handle == nullptr || !handle->bundle) return kInvalidArgument;
  paths.clear();
  for (const ZORSysIndexEntry* entry : handle->bundle->Resources()) {
    paths.push_back(entry->GetPath().Joined());
  }
  return kOk;
}

HRESULT ZORSysRscInstallPathInitialize(std::string_view folder, const char* bundle_name,
                                       ZORSysRscHandle** handle) {
  if (bundle_name == nullptr) bundle_name = ZORSysRscGetBundleName();
  return ZORSysRscInitializeEx(folder, bundle_name, handle);
}

HRESULT ZORSysRscInstallPathFinalize(ZORSysRscHandle** handle) { return Free(handle); }

HRESULT ZORSysRscOpenEx(ZORSysRscHandle* handle, ZORSysRscResource** resource,
                        const ZORSysRscSearchPath* search_path, std::string_view name) {
  if (handle == nullptr || resource == nullptr) return kFail;
  const ZORSysIndexEntry* entry = Search(*handle->bundle, search_path, name);
  *resource = entry != nullptr ? new ZORSysRscResource{handle->bundle, *entry} : nullptr;
  return entry != nullptr ? kOk : kNotFound;
}

HRESULT ZORSysRscClose(ZORSysRscResource** resource) { return Free(resource); }

HRESULT ZORSysRscGetInfo(const ZORSysRscResource* resource, ZORSysRscStat& stat,
                         std::string* relative_path) {
  if (resource == nullptr) return kFail;
  stat.size = resource->entry.GetRawSize();
  stat.checksum = resource->entry.GetChecksum();
  if (relative_path != nullptr) *relative_path = resource->entry.GetPath().Joined();
  return kOk;
}

HRESULT ZORSysGetEntirePath(const ZORSysRscResource* resource, std::string* path) {
  if (resource == nullptr || path == nullptr) return kFail;
  *path =
      EntryPath::JoinPath(resource->bundle->GetBundlePath(), resource->entry.GetPath().Joined());
  return kOk;
}

HRESULT ZORSysRscRead(ZORSysRscResource* resource, void* buffer, std::uint64_t size) {
  if (resource == nullptr || (buffer == nullptr && size > 0)) return kFail;
  const std::uint64_t whole = resource->entry.GetRawSize();
  if (size > whole - resource->position) return kFail;

  char* const bytes = static_cast<char*>(buffer);
  const HRESULT result = size == whole
                             ? resource->bundle->GetContentForIndex(bytes, resource->entry)
                             : ReadPiece(*resource, bytes, size);
  if (Succeeded(result)) resource->position += size;
  return result;
}

HRESULT ZORSysArchiveUnpackA(std::string_view, std::string_view) { return kNotImplemented; }
