// The resource that --name and --search-order pick out of a bundle.
#pragma once

#include <cstdint>
#include <string>

#include "bundles/tool/tool_run.h"
#include "platform/bundles/resources.h"
#include "system/result.h"

class OpenResource {
 public:
  explicit OpenResource(const ToolRun& run) : run_{run} {}
  ~OpenResource();
  OpenResource(const OpenResource&) = delete;
  OpenResource& operator=(const OpenResource&) = delete;

  // A null `bundle_name` means the bundle of the installation in `folder`.
  HRESULT OpenBundle(const std::string& folder, const char* bundle_name);
  HRESULT Find();

  // These need Find to have succeeded.
  ZORSysRscResource* get() const { return resource_; }
  std::uint64_t size() const { return stat_.size; }
  const std::string& relative_path() const { return relative_path_; }

 private:
  const ToolRun& run_;
  ZORSysRscHandle* bundle_ = nullptr;
  ZORSysRscResource* resource_ = nullptr;
  ZORSysRscStat stat_;
  std::string relative_path_;
};
