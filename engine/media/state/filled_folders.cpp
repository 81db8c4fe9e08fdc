// The refusal of a first installation whose files would go to a folder that holds the
// administrator's files: the installation folder gets it when the run decides its mode, each other
// folder of the file list once its variable is fixed.

#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/environment.h"
#include "engine/core/sqlite.h"
#include "engine/media/description/feature.h"
#include "engine/media/description/media.h"
#include "engine/media/state/db.h"
#include "engine/media/state/refusal.h"
#include "engine/variables/base_string.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/path.h"

namespace {

using ZORInsIO::Path;

constexpr char kTargetVariables[] =
    "SELECT DISTINCT featureid, ifnull(TargetDir.variable, 'TARGET_PATH')"
    " FROM Files LEFT JOIN TargetDir ON Files.targetid = TargetDir.targetid";

// Each feature that the run installs, with the variables that name the folders of its files.
std::vector<std::pair<std::string, std::string>> TargetVariables(const ZORInsMedia& media) {
  std::unordered_map<std::string, std::string> installed;  // Feature ids to names.
  for (const ZORInsFeature* feature : media.GetActiveFeatureList()) {
    installed.emplace(feature->GetFeatureId(), feature->GetName());
  }
  std::vector<std::pair<std::string, std::string>> variables;
  ZORInsSQLiteStatement rows;
  // The file list was read whole before the run began.
  if (!rows.Prepare(kTargetVariables, media.GetMediaDB())) return variables;
  while (rows.Step()) {
    const auto feature = installed.find(rows.GetText(0));
    if (feature != installed.end()) variables.emplace_back(feature->second, rows.GetText(1));
  }
  return variables;
}

// Nothing while the variable is not fixed, or its value cannot be had yet.
std::optional<Path> FixedFolder(const ZORInsMedia& media, const std::string& feature,
                                const std::string& variable) {
  const auto value = media.GetVariableAs<ZORInsVariableBaseString>(variable, feature);
  if (!value || !value->IsFixed()) return std::nullopt;
  try {
    Path folder{value->GetValue()};
    if (folder.IsEmpty()) return std::nullopt;
    return folder;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// `folder` with the links on the way that exist followed, so that two spellings of one folder
// compare equal.
Path Reached(const Path& folder) {
  std::error_code error;
  const std::filesystem::path reached =
      std::filesystem::weakly_canonical(std::filesystem::absolute(folder.GetPath(), error), error);
  return error ? folder : Path{reached.string()};
}

}  // namespace

void ZORInsDB::RefuseFilledTargetFolders() {
  if (install_mode_ != InstallMode::FirstInstall ||
      incomplete_choice_ != ZORInsEnum::IncompleteChoice::kNotAsked ||
      IsSwitchOn("ZORAdmInstDebugPathNotEmpty")) {
    return;
  }
  const std::optional<Path> target = FixedFolder(*media_, {}, kTargetPathVariable);
  for (const auto& [feature, variable] : TargetVariables(*media_)) {
    if (variable == kTargetPathVariable) continue;
    const std::optional<Path> folder = FixedFolder(*media_, feature, variable);
    if (!folder || !checked_folders_.insert(folder->GetPath()).second) continue;
    // The installation folder has had its check, and holds nothing of the administrator's.
    if (target) {
      const Path reached = Reached(*folder);
      const Path reached_target = Reached(*target);
      if (reached == reached_target || NameInside(reached_target, reached)) continue;
    }
    if (ZORInsIO::GetTypeIfPresent(folder->GetPath()) == ZORInsIO::Type::Directory &&
        !ZORInsIO::FindFile::IsDirectoryEmpty(folder->GetPath())) {
      Refuse({.key = "Install.NonEmpty", .details = {folder->GetPath() + " (" + variable + ")"}});
    }
  }
}
