#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/actions/action.h"
#include "engine/actions/files/administrators_files.h"
#include "engine/actions/files/backups.h"
#include "engine/actions/files/delivery.h"
#include "engine/actions/files/errors.h"
#include "engine/actions/files/file_list.h"
#include "engine/actions/files/installed_files.h"
#include "setupbase/io/file_system.h"

namespace {

using Outcome = Delivery::Outcome;
using ZORInsIO::Path;

class Rollback {
 public:
  Rollback(const ZORInsAction& action, Delivery& delivery)
      : action_{action}, delivery_{delivery}, folders_{delivery.folders} {}

  bool Run() {
    Attempt(FinishBackups);
    ForgetTarget();
    FileList rows{action_.GetMedia(), action_.GetMediaDB(), action_.GetFeatureId(), "File::Back"};
    for (const Outcome outcome : delivery_.outcomes) {
      const FileRow row = rows.Next().value();
      Attempt([&] { Undo(row, outcome); });
    }
    for (const auto& [folder, variable] : emptied_folders_) {
      folders_.PruneUpwards(Path{folder}, variable);
    }
    if (ZORInsAction::GetInstallMode() == ZORInsEnum::InstallMode::Upgrade) {
      Attempt([&] { complete_ &= PutBackAdministratorsFiles(); });
    }
    return complete_;
  }

 private:
  template <typename Step>
  void Attempt(Step step) {
    try {
      step();
    } catch (const std::exception& error) {
      LogFileError(error.what());
      complete_ = false;
    }
  }

  void Undo(const FileRow& row, Outcome outcome) {
    InstalledFile* installed = nullptr;
    if (delivery_.over_installation) {
      installed = InstalledFilesContainer::GetInstance(action_).Find(row.target, row.dest);
    }
    if (installed != nullptr) installed->obsolete = true;
    // A first installation found its folders empty: every folder below them is its own, including
    // those on the way to a file that failed or was not reached.
    if (!delivery_.over_installation) {
      if (const std::optional<Path> path = folders_.Resolve(row.target, row.dest)) {
        emptied_folders_.try_emplace(path->GetParent().GetPath(), row.target);
      }
    }
    if (outcome == Outcome::kUntouched) return;

    const Path path = folders_.Require(row.target, row.dest);
    if (outcome == Outcome::kCreated) {
      // Another feature with the same file may have been undone first.
      if (ZORInsIO::GetTypeIfPresent(path.GetPath())) ZORInsIO::DeleteFile(path.GetPath());
      emptied_folders_.try_emplace(path.GetParent().GetPath(), row.target);
    } else if (installed != nullptr || outcome == Outcome::kReplacedUnrecorded) {
      const ZORInsVersion& level =
          installed != nullptr ? *installed->level
                               : *InstalledFilesContainer::GetInstance(action_).GetNewestLevel();
      RestoreFromBackup(path, level.GetText(), row.target, folders_.FolderOf(row.target),
                        folders_.BackupFolder());
    } else {
      throw FileActionError{"File \"" + path.GetPath() +
                            "\" is no longer recorded and cannot be restored."};
    }
  }

  // The upgrade saved them, and what was in their way, under the newest installed level. A file
  // restores what replaced it, but not the folder whose place it took, nor a file whose place its
  // folder took.
  bool PutBackAdministratorsFiles() {
    const ZORInsVersion* newest = InstalledFilesContainer::GetInstance(action_).GetNewestLevel();
    if (newest == nullptr) return true;
    return administrators_files::PutBack(folders_, folders_.BackupFolder() + newest->GetText());
  }

  const ZORInsAction& action_;
  const Delivery& delivery_;
  TargetFolders& folders_;
  std::map<std::string, std::string, std::greater<>> emptied_folders_;  // To their variables.
  bool complete_ = true;
};

}  // namespace

bool RollBackFiles(const ZORInsAction& action, Delivery& delivery) {
  return Rollback{action, delivery}.Run();
}
