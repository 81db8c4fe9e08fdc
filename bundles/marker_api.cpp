#include "bundles/marker_api.h"

#include <memory>
#include <optional>
#include <utility>

#include "bundles/marker/file_filter.h"
#include "bundles/marker/marker_search.h"
#include "bundles/writer/factory.h"
#include "system/paths/path.h"

HRESULT ZORSysRscMarkerOpen(void** marker, const ZORSysPath& marker_file, const ZORSysPath* root) {
  if (marker == nullptr) return kFail;
  HRESULT result;
  auto filter = std::make_unique<ZORSysBundleFileFilter>(
      result, MarkerFileOfProcessEnvironment().value_or(marker_file), root);
  if (Succeeded(result)) *marker = filter.release();
  return result;
}

HRESULT ZORSysRscMarkerOpen(void** marker, const char* marker_roots, const ZORSysPath* root) {
  const std::optional<ZORSysPath> marker_file = FindMarkerFile(marker_roots);
  return marker_file ? ZORSysRscMarkerOpen(marker, *marker_file, root) : kFail;
}

HRESULT ZORSysRscMarkerRead(int* flags, const ZORSysPath& file, void* marker) {
  if (flags == nullptr || marker == nullptr) return kFail;
  unsigned found = 0;
  const HRESULT result = static_cast<ZORSysBundleFileFilter*>(marker)->GetFileFlags(found, file);
  if (Succeeded(result)) *flags = static_cast<int>(found);
  return result;
}

HRESULT ZORSysRscMarkerRead(bool* in_desktop_bundle, const ZORSysPath& file, void* marker) {
  if (in_desktop_bundle == nullptr) return kFail;
  int flags = 0;
  const HRESULT result = ZORSysRscMarkerRead(&flags, file, marker);
  if (Succeeded(result)) *in_desktop_bundle = ZORSysRscMarkerRead_IsFileInDesktopBundle(flags);
  return result;
}

bool ZORSysRscMarkerRead_IsFileInMobileBundle(int flags) { return (flags & kFileIncluded) != 0; }

bool ZORSysRscMarkerRead_IsFileInDesktopBundle(int flags) {
  return (flags & (kFileSecable | kFileLib)) == 0;
}

HRESULT ZORSysRscMarkerClose(void** marker) {
  if (marker == nullptr || *marker == nullptr) return kFail;
  delete static_cast<ZORSysBundleFileFilter*>(std::exchange(*marker, nullptr));
  return kOk;
}

HRESULT ZORSysRscObbCreate(const ZORSysPath& source_folder, const ZORSysPath& bundle,
                           const ZORSysPath* marker) {
  const std::optional<ZORSysPath> forced_marker = MarkerFileOfApplicationEnvironment();
  HRESULT result;
  ZORSysBundleFactory factory{bundle, /*new_bundle=*/true, &source_folder,
                              forced_marker ? &*forced_marker : marker, &result};
  return Succeeded(result) ? factory.PackAndFinalize(source_folder, /*compress=*/true) : result;
}

HRESULT ZORSysRscObbCreate(const ZORSysPath& source_folder, const ZORSysPath& bundle,
                           const char* marker_roots) {
  const std::optional<ZORSysPath> marker = FindMarkerFile(marker_roots);
  return ZORSysRscObbCreate(source_folder, bundle, marker ? &*marker : nullptr);
}
