#include "bundles/tool/open_resource.h"

OpenResource::~OpenResource() {
  if (resource_ != nullptr && Failed(ZORSysRscClose(&resource_)))
    run_.trace.Error(Here{}, "ERROR at closing handler of bundle resource");
  if (bundle_ != nullptr) ZORSysRscInstallPathFinalize(&bundle_);
}

HRESULT OpenResource::OpenBundle(const std::string& folder, const char* bundle_name) {
  if (const auto& checked = run_.checked_bundle) {
    const std::size_t name = checked->rfind('/') + 1;
    return ZORSysRscInitializeEx(checked->substr(0, name), checked->substr(name), &bundle_);
  }
  return ZORSysRscInstallPathInitialize(folder, bundle_name, &bundle_);
}

HRESULT OpenResource::Find() {
  ZORSysRscSearchPath search_path;
  for (const char* folder : run_.options.search_order)
    if (Failed(search_path.Add(folder)))
      run_.trace.Warning("Something wrong happended while adding path '%s'", folder);
  const HRESULT result = ZORSysRscOpenEx(bundle_, &resource_, &search_path, run_.options.name);
  return Succeeded(result) ? ZORSysRscGetInfo(resource_, stat_, &relative_path_) : result;
}
