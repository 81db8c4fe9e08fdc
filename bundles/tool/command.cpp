#include "bundles/tool/command.h"

#include <fcntl.h>

#include <optional>
#include <utility>
#include <vector>

#include "bundles/tool/tool_run.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/resolution.h"
#include "system/sync/timer.h"

namespace {

using Command = ToolOptions::Command;

constexpr std::size_t kMaxSearchPaths = 4;

void LimitSearchOrder(std::vector<const char*>& folders, const BundleTrace& verbose) {
  if (folders.size() > kMaxSearchPaths) {
    verbose.Warning("Limiting number of search paths to %zu (%zu detected)", kMaxSearchPaths,
                    folders.size());
    folders.resize(kMaxSearchPaths);
  }
  for (const char* folder : folders) verbose.Info("Considering search path '%s'...", folder);
}

void WarnOfIgnoredOptions(const ToolRun& run) {
  const ToolOptions& options = run.options;
  if (options.command == Command::kPack || options.command == Command::kNone) return;
  const bool unpacking = options.command == Command::kUnpack;
  const std::pair<bool, const char*> candidates[] = {
      {options.simul && !unpacking, "'-s' or '--simul'"},
      {options.compress, "'-c' or '--compress'"},
      {options.expansion, "'-e' or '--expansion'"},
      {options.marker_file != nullptr, "'--marker-file'"},
      {options.force && !unpacking, "'-f' or '--force'"}};
  for (const auto& [ignored, option] : candidates)
    if (ignored)
      run.verbose.Warning("Option %s is ignored with command '-%c'", option,
                          static_cast<char>(options.command));
}

int RunCommand(const ToolRun& run) {
  switch (run.options.command) {
    case Command::kBrowse:
      return Browse(run);
    case Command::kPack:
      return Pack(run);
    case Command::kUnpack:
      return Unpack(run);
    case Command::kModernize:
      return Modernize(run);
    default:
      run.trace.Error(Here{}, "!!! Command -'%c', -'%c' or -'%c' must be set !!!", 'b', 'p', 'u');
      return kCommandFailed;
  }
}

// Running as root, the bundle or folder that a command reads is reached by the walk, as what it
// writes is: another user's link must not hand her root's file, unpacked or listed.
void RequireInputReachable(const ToolRun& run) {
  if (run.options.from_file == nullptr || run.options.command == Command::kPack) return;
  ZORInsIO::OpenToRead(run.options.from_file, O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

// Running as root, a path that another user could steer is refused before anything is read or
// written.
int RunCommandUnlessRefused(const ToolRun& run) {
  try {
    RequireInputReachable(run);
    return RunCommand(run);
  } catch (const ZORInsException& refusal) {
    run.trace.Error(Here{}, "%s", refusal.what());
    return kCommandFailed;
  }
}

void ReportTime(const BundleTrace& verbose, const char* kind, long long microseconds) {
  ZORSysTimeParts time;
  ZORSysTimerConvert(microseconds, &time);
  verbose.Info("--> %s time is %d H., %2d Min., %2d s., %3d ms., %3d us.", kind, time.hours,
               time.minutes, time.seconds, time.milliseconds, time.microseconds);
}

}  // namespace

int ZORSysRscCmd(int argc, char** argv, ZORSysTrace* trace) {
  const BundleTrace messages{trace};
  std::optional<ToolOptions> options = ToolOptions::Parse(argc, argv, messages);
  if (!options) return kCommandFailed;
  if (options->command == Command::kHelp) {
    PrintHelp(argv[0]);
    return 0;
  }

  const BundleTrace verbose{options->verbose ? trace : nullptr};
  verbose.Info("Verbose mode is activated");
  ZORSysTimer timer;
  LimitSearchOrder(options->search_order, verbose);
  const ToolRun run{*options, messages, verbose};
  WarnOfIgnoredOptions(run);
  const int result = RunCommandUnlessRefused(run);

  long long elapsed = 0;
  long long cpu = 0;
  timer.GetTime(&elapsed, &cpu);
  ReportTime(verbose, "CPU", cpu);
  ReportTime(verbose, "ELP", elapsed);
  return result;
}
