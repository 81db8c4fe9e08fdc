// Reading single resources out of a bundle. All names and paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundles/codec.h"
#include "system/result.h"

// An open bundle. It keeps showing what the bundle held when it was opened, even after a writer
// has replaced the file.
struct ZORSysRscHandle;

// An open resource. It stays readable after its bundle's handle is finalised.
struct ZORSysRscResource;

struct ZORSysRscStat {
  std::uint64_t size = 0;
  BundleChecksum checksum{};  // As the index holds it; ZORSysRscRead checks the bytes against it.
};

// Folders of a bundle in which to look for a resource, in order.
class ZORSysRscSearchPath {
 public:
  // "" and "." name the bundle's root, and a leading "/" is ignored. A folder above the root is
  // refused.
  HRESULT Add(std::string_view folder);

  const std::vector<std::string>& folders() const { return folders_; }

 private:
  std::vector<std::string> folders_;
};

// The file name of an installation's resource bundle.
const char* ZORSysRscGetBundleName();

// Opens the bundle `bundle_name` of `folder`: kNotFound when it is missing, kFail when damaged.
HRESULT ZORSysRscInitializeEx(std::string_view folder, std::string_view bundle_name,
                              ZORSysRscHandle** handle);
// Frees the handle and sets it to null.
HRESULT ZORSysRscFinalizeEx(ZORSysRscHandle** handle);

// The same pair for an installation folder: a null `bundle_name` means the installation's bundle.
HRESULT ZORSysRscInstallPathInitialize(std::string_view folder, const char* bundle_name,
                                       ZORSysRscHandle** handle);
HRESULT ZORSysRscInstallPathFinalize(ZORSysRscHandle** handle);

// The path within the bundle of each resource that it holds, folder and name, in the index's order.
HRESULT ZORSysRscListEntries(const ZORSysRscHandle* handle, std::vector<std::string>& paths);

// Opens `name` in the first folder of `search_path` that holds it, or answers kNotFound. With a
// null or empty search path, `name` is taken from the bundle's root.
HRESULT ZORSysRscOpenEx(ZORSysRscHandle* handle, ZORSysRscResource** resource,
                        const ZORSysRscSearchPath* search_path, std::string_view name);
// Frees the resource and sets it to null.
HRESULT ZORSysRscClose(ZORSysRscResource** resource);

// `relative_path`, which may be null, receives the resource's folder and name within the bundle.
HRESULT ZORSysRscGetInfo(const ZORSysRscResource* resource, ZORSysRscStat& stat,
                         std::string* relative_path);

// The bundle's path followed by the resource's path within it.
HRESULT ZORSysGetEntirePath(const ZORSysRscResource* resource, std::string* path);

// Reads exactly the next `size` bytes. Fails when fewer are left or the checksum does not match.
HRESULT ZORSysRscRead(ZORSysRscResource* resource, void* buffer, std::uint64_t size);

// Archives of the kind that preceded bundles are not read: always kNotImplemented.
HRESULT ZORSysArchiveUnpackA(std::string_view destination, std::string_view archive);
