#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/actions/files/bundle.h"
#include "engine/actions/files/change_backup.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/files/installed_files.h"
#include "engine/actions/files/target_folders.h"
#include "engine/config-actions/management/file_restoration.h"
#include "engine/config-actions/management/level_entries.h"
#include "engine/config-actions/management/operations.h"
#include "engine/config-actions/management/outcome.h"
#include "engine/core/error_queue.h"
#include "engine/core/logs/loggers.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/media/records/install_data.h"
#include "engine/media/records/installed_components.h"
#include "engine/media/records/rollback_hold.h"
#include "engine/vocabulary/reserved_names.h"
#include "platform/bundles/resources.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/io/whole_file.h"

namespace {

// Shares of the progress, in percent.
constexpr int kRecordsStepShare = 5;
constexpr int kActionsShare = 10;
constexpr int kFilesStepShare = 30;

bool HasComponent(const ZORInsInstalledComponents& components) {
  for (const auto& [type, of_type] : components.GetTable()) {
    if (!of_type.empty()) return true;
  }
  return false;
}

bool CountsAsFailure(const ZORInsAction& action, ResultCode code) {
  return SeverityOf(code) >= Severity::kError &&
         action.GetAnswersFor(code) !=
             ZORInsEnum::ModalAnswers{ZORInsEnum::ModalAnswer::NotAnError};
}

class Rollback {
 public:
  Rollback(const ZORInsAction& action, const std::string& level)
      : action_{action},
        outcome_{action},
        folders_{action},
        level_{level},
        install_data_{folders_.Require(kTargetPathVariable, kInstallDataFolder)} {}

  // Whether the installation is now wholly at the level, and the level's actions ran.
  bool Run() {
    ZORInsAction::AddDuration(kRecordsStepShare);
    ShowStep(".PrepareRollback");
    newer_unfinished_ = ZORInsIO::Exists((install_data_ + kIncompleteFolder).GetPath());
    const InstalledFilesContainer newer =
        InstalledFilesContainer::GetInstance(action_).GetSingleVersion();
    // The older level may not know these variables; after an upgrade that did not finish, neither
    // does the description of the installed software, which is the older level's.
    folders_.Recall(newer.GetRecordedValues());
    for (const auto& [key, file] : newer) folders_.FolderOf(file.target);

    const std::optional<ZORInsInstalledComponents> components = ReadRemainingComponents();
    if (!components) return Conclude();
    if (!HasEveryPassword(*components) || !CanWriteBundle(newer)) return false;
    shipped_ = ReadShippedFiles(install_data_, level_);
    try {
      rollback_hold::Take(install_data_);
    } catch (const std::exception& error) {
      outcome_.Fail(".HoldNotTaken", {ReasonOf(error)});
      return false;
    }
    try {
      if (!RollBackHeld(newer, *components)) {
        TakeBack();
        return added_file_stays_ ? Conclude() : false;
      }
    } catch (...) {
      TakeBack();
      throw;
    }
    return Conclude();
  }

 private:
  // Until the hold is released, every backup stays in place, and the newer records in the hold.
  bool RollBackHeld(const InstalledFilesContainer& newer,
                    const ZORInsInstalledComponents& components) {
    if (!SetNewerRecordsAside()) return false;
    components.Write(install_data_);
    ZORInsAction::SoftwareMgtReloadInstallData();
    ZORInsAction::AddDuration(kRecordsStepShare);

    if (!RunActionsOfPhase(Phase::kEarly, kNoPass)) return false;
    ZORInsAction::AddDuration(kActionsShare);
    const std::optional<std::vector<LevelEntry>> used_up = RestoreFiles(newer);
    if (!used_up) return false;
    const bool ran = RunLaterActions();
    ForgetGivenBack();
    // Once the hold goes, the rollback cannot be taken back, and a request to stop is too late.
    if (!ran || ZORInsAction::IsExitInstallerRequested()) return false;
    ZORInsAction::PassPointOfNoReturn();
    return Release(*used_up);
  }

  // False when the administrator leaves the installer.
  bool RunLaterActions() {
    if (!RunActionsOfPhase(Phase::kNormal, kNoPass)) return false;
    ZORInsAction::AddDuration(kActionsShare);
    for (int pass = 0; pass <= kLastPass; ++pass) {
      if (!RunActionsOfPhase(Phase::kAtTheEnd, pass)) return false;
    }
    ZORInsAction::AddDuration(kActionsShare);
    return true;
  }

  // The installation is at the newer level again, and the rollback can be made once more.
  void TakeBack() const {
    ForgetGivenBack();
    rollback_hold::PutBack(install_data_);
    ZORInsAction::SoftwareMgtReloadInstallData();
  }

  void ShowStep(const std::string& suffix) const {
    ZORInsAction::ProgressAddInfo(action_.GetMessage(suffix));
  }

  // What Installed.cmp is to hold. Read before anything changes: without the older records, every
  // file would pass for one that the newer level added.
  std::optional<ZORInsInstalledComponents> ReadRemainingComponents() {
    try {
      ZORInsInstallData records;
      for (const LevelEntry& record : ListLevelRecords(install_data_)) {
        if (record.level > level_) break;
        records.ReadRecordFile(record.path, level_, ZORInsEnum::InstallMode::FirstInstall,
                               ZORInsInstallData::UserValues::kKeep);
      }
      ZORInsInstalledComponents remaining;
      remaining.LoadFromInstallData(records);
      if (!HasComponent(remaining)) {
        throw std::runtime_error{"No component is recorded for level " + level_.GetText() + "."};
      }
      ZORInsInstalledComponents current;
      current.Read((install_data_ + kInstalledComponentsFile).GetPath());
      remaining.SetCommittedLevel(current.GetCommittedLevel());
      return remaining;
    } catch (const std::exception& error) {
      outcome_.LogQueuedFailures();
      outcome_.Fail(".RecordsUnreadable", {ReasonOf(error)});
      return std::nullopt;
    }
  }

  // Passwords are never recorded, and the older level's actions must not write them empty, so the
  // rollback changes nothing until each one has an answer.
  bool HasEveryPassword(const ZORInsInstalledComponents& components) {
    try {
      const std::vector<std::string> unanswered =
          ZORInsAction::SoftwareMgtFindUnansweredPasswords(components);
      if (unanswered.empty()) return true;
      std::string names;
      for (const std::string& name : unanswered) names += (names.empty() ? "" : ", ") + name;
      outcome_.Fail(".PasswordsNeeded", {names});
    } catch (const std::exception& error) {
      outcome_.Fail(".RecordsUnreadable", {ReasonOf(error)});
    }
    return false;
  }

  // The bundle's writer would stop at the first entry that the rollback removes or gives back,
  // after files have changed, so the rollback changes nothing while its way is blocked.
  bool CanWriteBundle(const InstalledFilesContainer& newer) {
    if (!newer.HoldsBundleEntries() && !HasSavedBundle()) return true;
    folders_.PlaceTargetBundle();
    const ZORInsBundle& bundle = ZORInsActionFile::GetTargetBundle();
    std::string blocked = bundle.DescribeBlockedWriter("roll back again (-Rollback)");
    if (blocked.empty()) blocked = bundle.RefuseUntrustedPlace();
    if (blocked.empty()) return true;
    outcome_.FailWithLine(blocked);
    return false;
  }

  bool HasSavedBundle() {
    for (const LevelEntry& backups : ListLevelFolders(folders_.BackupFolder())) {
      if (backups.level < level_) continue;
      if (ZORInsIO::Exists((ZORInsIO::Path{backups.path} + ZORSysRscGetBundleName()).GetPath())) {
        return true;
      }
    }
    return false;
  }

  // Leaves the records of the older level alone in InstallData: those of an upgrade that did not
  // finish go as well, its snapshot and its journal.
  bool SetNewerRecordsAside() {
    try {
      for (const auto& entries : {ListLevelRecords(install_data_), ListLevelFolders(install_data_),
                                  ListLevelAnswers(install_data_)}) {
        for (const LevelEntry& entry : entries) {
          if (entry.level > level_) {
            rollback_hold::SetAside(install_data_, ZORInsIO::Path{entry.path});
          }
        }
      }
      // A journal left beside finished records is that of a run killed as it ended.
      for (const std::string& name : {std::string{kIncompleteFolder}, std::string{kJournalFile},
                                      ZORInsIO::ReplacementName(kJournalFile)}) {
        const ZORInsIO::Path entry = install_data_ + name;
        if (ZORInsIO::GetTypeIfPresent(entry.GetPath())) {
          rollback_hold::SetAside(install_data_, entry);
        }
      }
      return true;
    } catch (const std::exception& error) {
      outcome_.Fail(".DeleteError", {ReasonOf(error)});
      return false;
    }
  }

  // Lets the hold go with all that was set aside. False when it cannot go: the hold is then put
  // back, so the records give the newer level until a rollback made again marks the files whole.
  bool Release(const std::vector<LevelEntry>& used_up) {
    for (const LevelEntry& backups : used_up) {
      try {
        rollback_hold::SetAside(install_data_, ZORInsIO::Path{backups.path});
      } catch (const std::exception& error) {
        outcome_.Fail(".DeleteFileError", {backups.path, ReasonOf(error)});
      }
    }
    try {
      rollback_hold::Release(install_data_);
    } catch (const std::exception& error) {
      const bool files_back = !outcome_.HasFailed();
      outcome_.Fail(".NotMarkedWhole", {ReasonOf(error)});
      if (files_back) {
        outcome_.Tell(".FilesAtEarlierLevel", {level_.GetText()});
      } else {
        outcome_.Tell(".RollbackIncomplete");
      }
      return false;
    }
    return true;
  }

  // Returns the backup folders that are no longer needed; nothing when a file that the newer level
  // added stays. Only the newer level's records know such a file, so they come back, with every
  // backup, and the next rollback or the uninstallation removes it, -Check names it.
  std::optional<std::vector<LevelEntry>> RestoreFiles(const InstalledFilesContainer& newer) {
    FileRestoration files{action_, folders_, outcome_, newer, newer_unfinished_, shipped_};
    ShowStep(".RemoveFiles");
    if (!files.RemoveAdded()) {
      added_file_stays_ = true;
      return std::nullopt;
    }
    ZORInsAction::AddDuration(kFilesStepShare);
    ShowStep(".RestoreFiles");
    std::vector<LevelEntry> used_up = files.RestoreSaved(level_);
    if (files.AddedEntryStays()) {
      added_file_stays_ = true;
      return std::nullopt;
    }
    files.GuardRestored();
    ZORInsAction::AddDuration(kFilesStepShare);
    return used_up;
  }

  // Runs the due actions of the installed product, unjournaled and without dialogs, until none is
  // left. False when the administrator leaves the installer.
  bool RunActionsOfPhase(Phase phase, int pass) {
    for (;;) {
      ActionList due = action_.GetMedia().CollectActions(phase, pass);
      std::erase_if(due,
                    [](const auto& one) { return one->GetType() == ActionType::kSoftwareMgt; });
      if (due.empty()) return true;
      for (const auto& nested : due) {
        if (ZORInsAction::IsExitInstallerRequested()) return false;
        Execute(*nested);
      }
      // The request may have cut the last one short.
      if (ZORInsAction::IsExitInstallerRequested()) return false;
    }
  }

  // A failed action has left the files that the rollback gave back as they are, so its failure is
  // told beside the files' outcome rather than as a file that is not back.
  void Execute(ZORInsAction& nested) {
    const std::string name = nested.GetTagName() + " " + nested.GetJournalKey();
    ZORInsLoggers::LogLine(ZORInsLoggers::Actions, ZORInsLoggers::MakeHeader("Executing " + name));
    if (CountsAsFailure(nested, nested.Execute())) {
      std::string cause = ManagementOutcome::TakeQueuedFailures();
      if (cause.empty()) cause = action_.GetMessage(".ActionErrorUnexplained");
      outcome_.FailBeside(".ActionError", {name, cause});
      actions_failed_ = true;
    }
    ZORInsErrorQueue::Clear();
    nested.SetDoneFlag(true, RunKind::kExecute);
  }

  // "Incomplete" is said only of files that are not as the older level had them.
  bool Conclude() const {
    if (outcome_.HasFailed()) {
      outcome_.Tell(".RollbackIncomplete");
    } else {
      outcome_.Tell(actions_failed_ ? ".RollbackActionsFailed" : ".RollbackOK");
    }
    if (outcome_.HasFailed() || actions_failed_) {
      ManagementOutcome::CloseLogSection("End of Rollback");
    }
    return !outcome_.HasFailed() && !actions_failed_;
  }

  const ZORInsAction& action_;
  ManagementOutcome outcome_;
  TargetFolders folders_;
  const ZORInsVersion level_;
  const ZORInsIO::Path install_data_;
  // Whether the newer level is that of an upgrade that did not finish.
  bool newer_unfinished_ = false;
  // What the levels above the older one shipped.
  ShippedFiles shipped_;
  // Whether an action that the rollback ran failed.
  bool actions_failed_ = false;
  // Whether a file or bundle entry that the newer level added could not be removed.
  bool added_file_stays_ = false;
};

}  // namespace

void RollBackLevel(const ZORInsAction& action) {
  const std::string level = ZORInsAction::SoftwareMgtGetVersionToRollback();
  // A refusal is a failure too: a script must not take the installation for rolled back.
  if (level.empty() || ZORInsAction::SoftwareMgtGetCurrentVersion().empty() ||
      !Rollback{action, level}.Run()) {
    ZORInsAction::MarkRunFailed();
  }
}
