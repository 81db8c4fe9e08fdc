// One run of the tool, and its commands. Each answers the tool's result.
#pragma once

#include <optional>
#include <string>

#include "bundles/tool/options.h"
#include "bundles/trace.h"

inline constexpr int kCommandFailed = -1;

struct ToolRun {
  const ToolOptions& options;
  const BundleTrace& trace;
  const BundleTrace& verbose;  // Silent unless the run is verbose.
  // Running as root, the bundle that --from-file names (the installation's own bundle for a folder)
  // as the walk opened it: "/proc/self/fd/N" of that descriptor, so that what is read is the very
  // file that was checked, whatever takes its name meanwhile; empty when the walk could not open
  // it, which the commands take for a missing bundle. Messages still name --from-file.
  std::optional<std::string> checked_bundle;
  // The same for the marker file of a pack.
  std::optional<std::string> checked_marker;

  // Where to read the bundle at `path`, which --from-file gave.
  std::string BundleToRead(const std::string& path) const { return checked_bundle.value_or(path); }

  void SuggestForce() const { trace.Info("Use '-%c' or '--force' option or rename file", 'f'); }
};

void PrintHelp(const char* program);
int Browse(const ToolRun& run);
int Pack(const ToolRun& run);
int Modernize(const ToolRun& run);
int Unpack(const ToolRun& run);
