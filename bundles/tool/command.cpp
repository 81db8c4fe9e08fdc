#include "bundles/tool/command.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bundles/tool/tool_run.h"
#include "platform/bundles/resources.h"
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
// writes is: another user's link must not hand her root's file, unpacked or listed. The bundle is
// then read through the descriptor that was checked; reading by its path again would let a swap
// between the check and the read win. Nothing when the run is not guarded or reads no bundle; a
// bundle that cannot be opened so is an empty descriptor, and the command finds no bundle.
std::optional<ZORInsIO::FileDescriptor> OpenInput(const ToolOptions& options) {
  if (options.from_file == nullptr || options.command == Command::kPack) return std::nullopt;
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
  ZORInsIO::FileDescriptor input = ZORInsIO::OpenToRead(options.from_file, kFlags);
  if (!ZORInsIO::GuardsPaths()) return std::nullopt;
  struct stat status;
  if (!input || fstat(input.Get(), &status) != 0 || !S_ISDIR(status.st_mode)) return input;
  // A folder stands for the installation's bundle in it.
  return ZORInsIO::OpenToRead(
      std::string{options.from_file}.append("/").append(ZORSysRscGetBundleName()), kFlags);
}

// Running as root, the folder and the marker file that a pack reads are reached by the walk too:
// the folder's files are then read through the walk, and the marker through the descriptor that was
// checked. Nothing for the marker when the run is not guarded or packs with none; an empty
// descriptor when it cannot be opened so, and the pack finds no marker file.
std::optional<ZORInsIO::FileDescriptor> OpenPackInputs(const ToolOptions& options) {
  if (options.command != Command::kPack || !ZORInsIO::GuardsPaths()) return std::nullopt;
  if (options.from_dir != nullptr) ZORInsIO::OpenFolder(options.from_dir);
  if (options.marker_file == nullptr) return std::nullopt;
  return ZORInsIO::OpenToRead(options.marker_file, O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

std::string NameOf(const ZORInsIO::FileDescriptor& checked) {
  return checked ? "/proc/self/fd/" + std::to_string(checked.Get()) : "";
}

// Running as root, a path that another user could steer is refused before anything is read or
// written.
int RunCommandUnlessRefused(const ToolRun& given) {
  try {
    ToolRun run = given;
    const std::optional<ZORInsIO::FileDescriptor> input = OpenInput(given.options);
    // Modernizing rewrites the bundle where it stands; the writer reads it through its own walk.
    if (input && given.options.command != Command::kModernize) run.checked_bundle = NameOf(*input);
    const std::optional<ZORInsIO::FileDescriptor> marker = OpenPackInputs(given.options);
    if (marker) run.checked_marker = NameOf(*marker);
    return RunCommand(run);
  } catch (const ZORInsException& refusal) {
    given.trace.Error(Here{}, "%s", refusal.what());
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
  const ToolRun run{*options, messages, verbose, std::nullopt, std::nullopt};
  WarnOfIgnoredOptions(run);
  const int result = RunCommandUnlessRefused(run);

  long long elapsed = 0;
  long long cpu = 0;
  timer.GetTime(&elapsed, &cpu);
  ReportTime(verbose, "CPU", cpu);
  ReportTime(verbose, "ELP", elapsed);
  return result;
}
