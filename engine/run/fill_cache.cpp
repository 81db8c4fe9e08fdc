// The run of --fill-cache, which copies a media's archives to <cache>/Cafs/<product line>/<level>.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/actions/action.h"
#include "engine/actions/journal/journal.h"
#include "engine/core/environment.h"
#include "engine/core/error_queue.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/run/run_loop.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/environment.h"
#include "setupbase/io/exception.h"
#include "setupbase/io/path.h"
#include "setupbase/io/trust.h"
#include "setupbase/text/streams.h"

namespace {

using ZORInsIO::Path;

constexpr std::string_view kProductLinePrefix = "REL_DELIVERY_PRODUCTLINE=";

std::optional<std::vector<std::string>> ReadReleaseFile() {
  for (const char* variable : {kOriginalMediaDirVariable, kCurrentMediaDirVariable}) {
    const std::string folder = ZORInsEnv::GetEnv(variable);
    if (!folder.empty()) return ZORInsIO::ReadLines((Path{folder} + "1.txt").GetPath());
  }
  return std::nullopt;
}

std::string FindProductLine(const std::vector<std::string>& release_file) {
  for (std::string_view line : release_file) {
    if (!line.starts_with(kProductLinePrefix)) continue;
    line.remove_prefix(kProductLinePrefix.size());
    if (line.size() > 1) {
      if (line.starts_with('"')) line.remove_prefix(1);
      if (line.ends_with('"')) line.remove_suffix(1);
    }
    return std::string{line};
  }
  return {};
}

// Running as root, a cache folder that another user owns or may change, or one below such a folder,
// would be theirs to swap what root copies there, and to offer root's installations archives of
// their own. A folder that is still missing is made by the copies, root's.
void RefuseCacheOfOthers(const std::string& cache) {
  const std::string why = ZORInsIO::WhyRootMayNotTrust(cache);
  if (why.empty()) return;
  throw ZORInsException{"Cannot fill the cache " + cache + ": " + why + ". Set " +
                        ZORInsIO::kAllowUntrustedSwitch + "=1 to allow it."};
}

ActionList FileActionsByVolume(const ZORInsMedia& media) {
  ActionList actions;
  for (const auto& [name, feature] : media.GetFeatureTable()) {
    if (feature.GetActionPointer()) actions.push_back(feature.GetActionPointer());
  }
  std::ranges::sort(actions, {}, [](const auto& action) {
    return std::pair<int, std::string_view>{action->GetVolume(), action->GetFeatureName()};
  });
  return actions;
}

}  // namespace

ZORInsLoop::State ZORInsLoop::FillCache(ZORInsDB& db) {
  const auto refuse = [this](const std::string& reason) {
    return DisplayModalDialog(reason + "\nPlease make sure that the media is complete.",
                              kModule.Error());
  };
  const std::optional<std::vector<std::string>> release_file = ReadReleaseFile();
  if (!release_file) {
    ZORInsErrorQueue::Push(command_line_.media_folder, ZORInsErrorQueue::Tech);
    return refuse("Cannot find file \"1.txt\".");
  }
  const std::string product_line = FindProductLine(*release_file);
  if (product_line.empty()) {
    return refuse("Cannot find REL_DELIVERY_PRODUCTLINE attribute in file \"1.txt\".");
  }
  const std::shared_ptr<ZORInsMedia> media = db.GetMedia();
  const std::string name = "Cafs/" + product_line + '/' + media->GetLevelText();
  const std::optional<Path> folder = JoinInside(Path{command_line_.cache_folder}, name);
  if (!folder) return refuse("The folder \"" + name + "\" lies outside the cache.");

  RefuseCacheOfOthers(command_line_.cache_folder);
  in_panel_part_ = false;
  run_kind_ = RunKind::kFillCache;
  fill_cache_folder_ = folder->GetPath();
  const State state = ExecuteActionsWithProgress(FileActionsByVolume(*media));
  if (state != State::kGoOn || !db.GetJournal().GetFailedActionKeys().empty()) {
    SetReturnCodeIfUnset(ZORInsEnum::ReturnCode::kFailed);
  }
  return State::kEnd;
}
