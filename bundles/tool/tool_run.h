// One run of the tool, and its commands. Each answers the tool's result.
#pragma once

#include "bundles/tool/options.h"
#include "bundles/trace.h"

inline constexpr int kCommandFailed = -1;

struct ToolRun {
  const ToolOptions& options;
  const BundleTrace& trace;
  const BundleTrace& verbose;  // Silent unless the run is verbose.

  void SuggestForce() const { trace.Info("Use '-%c' or '--force' option or rename file", 'f'); }
};

void PrintHelp(const char* program);
int Browse(const ToolRun& run);
int Pack(const ToolRun& run);
int Modernize(const ToolRun& run);
int Unpack(const ToolRun& run);
