// Decides whether a file belongs in a bundle, and under which name and flags.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bundles/marker/file_filter.h"
#include "bundles/trace.h"
#include "platform/bundles/entry_path.h"
#include "system/result.h"

class BundleTrace;
class WorkingFile;
class ZORSysPath;

// Any thread may use it once Init has returned.
class Admission {
 public:
  struct Verdict {
    EntryPath path;
    bool secable = false;
    bool lib = false;
  };

  // Both must outlive this object.
  Admission(const WorkingFile& bundle_file, const BundleTrace& trace)
      : bundle_file_{bundle_file}, trace_{trace} {}

  // Without a `root` it is the bundle's folder; without a `marker` nothing is filtered.
  HRESULT Init(const ZORSysPath& bundle, const ZORSysPath* root, const ZORSysPath* marker);

  // kBundleFileExcluded for a file that does not belong; kFail for a name that cannot be stored.
  HRESULT Examine(const ZORSysPath& file, bool runtime, Verdict* verdict) const;

  // The entry that `name` stands for, which is relative to the root or absolute.
  std::optional<EntryPath> EntryPathOf(std::string_view name) const;

  const BundleTrace& trace() const { return trace_; }

 private:
  bool IsBundleItself(const ZORSysPath& file, const std::optional<EntryPath>& path) const;
  HRESULT GetFlags(const ZORSysPath& file, unsigned& flags) const;

  const WorkingFile& bundle_file_;
  const BundleTrace& trace_;
  std::string root_;
  std::optional<EntryPath> bundle_under_root_;
  std::unique_ptr<ZORSysBundleFileFilter> filter_;
};
