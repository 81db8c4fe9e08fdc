#include "bundles/writer/upgrade.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "bundles/neighbours.h"
#include "bundles/trace.h"
#include "bundles/writer/factory.h"
#include "platform/bundles/bundle_handler.h"
#include "platform/bundles/result_codes.h"
#include "system/paths/path.h"

namespace {

// A folder that is there already is somebody else's: it would be packed in, then deleted.
HRESULT CreateTemporaryFolder(const ZORSysPath& folder) {
  const std::string path = folder.Native();
  if (mkdir(path.c_str(), S_IRWXU) == 0) return kOk;
  const HRESULT result = ZORSysErrorToResult(errno);
  std::printf(" ERROR : Cannot create temp directory %s\n", path.c_str());
  return result;
}

HRESULT Repack(const ZORSysPath& folder, const ZORSysPath& bundle) {
  HRESULT result;
  ZORSysBundleFactory factory{bundle, /*new_bundle=*/true, &folder, nullptr, &result};
  return Succeeded(result) ? factory.PackAndFinalize(folder, /*compress=*/true) : result;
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

HRESULT RebuildBundle(ZORSysBundleHandlerImpl& reader) {
  const ZORSysPath bundle{reader.GetBundlePath().c_str()};
  const ZORSysPath folder = WorkingNameOf(ZORSysPath{bundle}.RemExtension());
  HRESULT result = CreateTemporaryFolder(folder);
  if (Failed(result)) return result;

  result = reader.ExtractFileAll(folder.Native());
  reader.CloseBundle();
  if (Succeeded(result)) result = Repack(folder, bundle);
  const HRESULT removed = folder.Remove(/*recursive=*/true);
  return Failed(result) ? result : removed;
}
