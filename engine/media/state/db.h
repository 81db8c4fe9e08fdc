// The installation state: everything that one run knows and has decided.
//
// ZORInsDB is one class in several files of this folder, and each section below names its own:
//
//   db.cpp                   the instance, what it holds and how the run stands, walking the steps
//   run_kinds.cpp            the kinds of run, and where each gets its media
//   mode_decision.cpp        the target: claiming it, reading its records, deciding the install
//                            mode, taking up an interrupted run or rollback
//   product_selection.cpp    the check of the chosen products and of the disk space they need
//   answers.cpp              values from earlier installations, answers and this run's panels
//   software_management.cpp  listing, committing and rolling back installed levels
//   xml_report.h             the report of --xmlreport
//   target_records.cpp       the InstallData folder of the target, from the first regular action on
//
// Beside them: built_in_media.h, the descriptions that an uninstallation and software management
// start from; compatibility.h, which media may go onto which installation; refusal.h, how the state
// turns a run down; statistics.h, what the run installed, for the monitoring service.
//
// The records themselves, each file explained in its header, are read and written in
// engine/media/records: install_data.h (InstallData.<level>, and current_run.cpp for what a run
// takes from them and adds), installed_components.h (Installed.cmp), snapshot.h
// (InstallData/incomplete), rollback_hold.h, kept_files.h, uninstalled.h and answers_file.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/enums.h"
#include "engine/core/exception.h"
#include "engine/core/install_lock.h"
#include "engine/core/passwords.h"
#include "engine/core/result_code.h"
#include "engine/media/records/ident.h"
#include "engine/media/state/xml_report.h"
#include "engine/vocabulary/action_type.h"
#include "engine/vocabulary/version.h"

class ZORInsAction;
class ZORInsInstallData;
class ZORInsInstalledComponents;
class ZORInsJournal;
class ZORInsMedia;
class ZORInsModalDialog;
class ZORInsUserIntentions;
class ZORInsVariable;
class ZORInsVariableSetting;
namespace XML {
class Element;
}
namespace ZORInsIO {
class Path;
}

// One for each process. It belongs to the engine thread; the user-interface thread uses it only
// while the engine waits for the answer of a panel or a dialog.
class ZORInsDB {
 public:
  using InstallMode = ZORInsEnum::InstallMode;

  static constexpr ResultModule kModule{6};

  // The target holds an interrupted installation, and nobody has said yet what to do with it.
  class IncompleteInstall : public ZORInsError::Exception {
   public:
    explicit IncompleteInstall(bool is_upgrade);
    // Whether the run that stopped was an upgrade of a finished level.
    bool IsUpgrade() const { return is_upgrade_; }

   private:
    bool is_upgrade_;
  };

  // The value that a variable has before its panel is shown.
  struct PreviousValue {
    enum class Source {
      kRecord,          // An earlier installation.
      kAnswer,          // The command line or an answers file: nobody has checked it yet.
      kRecoveredAnswer  // The interrupted run that this one continues.
    };

    const ZORInsVariableSetting& setting;
    bool fixed;  // The panel needs no input; otherwise the value is only proposed.
    Source source;
  };

  // Null before SetInstance.
  static ZORInsDB* GetInstance();
  // For callers that cannot do without: throws their NullPointerException when there is none.
  static ZORInsDB& Require(ResultModule caller, unsigned site) {
    if (ZORInsDB* state = GetInstance()) return *state;
    throw ZORInsError::NullPointerException(caller, site);
  }
  // Destroys the state installed before.
  static void SetInstance(std::unique_ptr<ZORInsDB> state);

  // A first installation with an empty media.
  explicit ZORInsDB(ZORInsEnum::UIMode ui_mode);
  ZORInsDB(const ZORInsDB&) = delete;
  ZORInsDB& operator=(const ZORInsDB&) = delete;
  ~ZORInsDB();

  // The kinds of run: run_kinds.cpp. One of these loads the media, before SetInstance, or throws.

  static std::unique_ptr<ZORInsDB> InitForInstall(const std::string& media_folder,
                                                  ZORInsEnum::UIMode ui_mode);
  void InitForReconfigure(const std::string& media_folder);
  void InitForUninstall(const std::string& target);
  void InitForSoftwareMgt(const std::string& target);

  // What it holds: db.cpp

  // Never null. An uninstallation replaces it by the description of the installed software.
  std::shared_ptr<ZORInsMedia> GetMedia() const { return media_; }
  // Hides the passwords of the media and, in software management, those of the installed product.
  PasswordMask MakePasswordMask() const;
  const std::string& GetMediaXMLPath() const { return media_xml_path_; }
  ZORInsJournal& GetJournal() const { return *journal_; }
  ZORInsInstallData& GetInstallData() const { return *install_data_; }
  ZORInsInstalledComponents& GetInstalledComponents() const { return *installed_components_; }

  const std::vector<ZORInsIdent>& GetIdents() const { return idents_; }
  void AddIdent(ZORInsIdent ident) { idents_.push_back(std::move(ident)); }

  // Actions that only declare something are filed here, for later actions to read.
  void AddActionByType(std::shared_ptr<ZORInsAction> action);
  const std::vector<std::shared_ptr<ZORInsAction>>& GetActionsByType(ActionType type) {
    return declared_actions_[type];
  }

  // Drops the lock held under `key`, then takes `lock_name` under it and journals that. Returns
  // whether the lock is held.
  bool CreateLock(const std::string& key, const std::string& lock_name);
  void DropLock(const std::string& key) { locks_.erase(key); }

  // How the run stands

  InstallMode GetInstallMode() const { return install_mode_; }
  void SetInstallMode(InstallMode mode) { install_mode_ = mode; }
  ZORInsEnum::UIMode GetUIMode() const { return ui_mode_; }
  // For message keys.
  std::string GetUISuffix() const {
    return ui_mode_ == ZORInsEnum::UIMode::kGraphic ? ".GUI" : ".TUI";
  }
  ZORInsEnum::SourceKind GetSourceKind() const { return source_kind_; }
  bool IsOnlineDownloadInstall() const;
  bool IsSilent() const { return silent_; }
  // Where the commits of the installation kept the administrator's files, the oldest first, when
  // this run is the uninstallation that is to give them back.
  const std::vector<std::string>& GetFoldersKeptByCommits() const {
    return folders_kept_by_commits_;
  }
  void SetSilent() { silent_ = true; }
  // An uninstallation of a target that holds no records, only what a first installation left that
  // never wrote any: it takes up those leftovers, with the media it started with.
  bool TakesUpLeftovers() const { return takes_up_leftovers_; }
  ZORInsEnum::IncompleteChoice GetIncompleteChoice() const { return incomplete_choice_; }
  void SetIncompleteChoice(ZORInsEnum::IncompleteChoice choice) { incomplete_choice_ = choice; }
  // True until SaveInstallData. From then on an interrupted run is resumed, not undone.
  bool IsRollbackEnabled() const { return rollback_enabled_; }
  // Whether the finish step has begun.
  bool IsFinished() const { return finished_; }
  void SetFinished() { finished_ = true; }
  // A file of the target folder variable `target`, at `dest`, was given `mode` where the media
  // ships `shipped`: the records of the level say so, for the check and the next upgrade.
  struct GivenMode {
    unsigned mode;
    unsigned shipped;
  };
  void NoteGivenMode(const std::string& target, const std::string& dest, GivenMode mode) {
    given_modes_[{target, dest}] = mode;
  }
  // A file of the media that its bundle's marker file kept out: the records of the level leave it
  // out.
  void NoteKeptOutFile(const std::string& target, const std::string& dest) {
    kept_out_files_.emplace(target, dest);
  }
  // Anything but kSuccess ends the process with a non-zero return code.
  ZORInsEnum::ResultStatus GetResultStatus() const { return result_status_; }
  void SetResultStatus(ZORInsEnum::ResultStatus status) { result_status_ = status; }
  // The run reached its finish step, and nothing failed.
  bool HasSucceeded() const {
    return finished_ && result_status_ == ZORInsEnum::ResultStatus::kSuccess;
  }

  // Walking the steps: db.cpp

  // Called before every step. Registers the variables; once the target is fixed, reads its records
  // and decides the install mode; once the products are fixed and the mode is decided, checks them.
  // A refusal throws ZORInsError::Exception, an interrupted installation IncompleteInstall.
  void PrepareInstallation();
  // The variables of the next page; empty when no step is left that shows any.
  std::vector<std::shared_ptr<ZORInsVariable>> GetNextStepVariables();

  // The install mode: mode_decision.cpp

  void DecideInstallMode();
  // Forgets what was read from the target and decides again.
  void RedoInstallModeDecision() { DecideInstallMode(); }
  // For the journal, whose steps make the decision and the check happen again after Back.
  void MarkModeDecided() { mode_decided_ = true; }
  // Whether the run knows its installation folder and what it does there.
  bool IsModeDecided() const { return mode_decided_; }
  void UndoModeDecision();

  // The choice of products: product_selection.cpp

  void CheckProductSelection();
  void SetSelectionChecked(bool checked) { selection_checked_ = checked; }
  // The bytes that `products` and the features they include need, each feature counted once and
  // installed ones not at all. A feature that a later answer may still include counts.
  std::uint64_t GetRequiredSize(const std::vector<std::string>& products,
                                const ZORInsMedia& media) const;

  // Answers: answers.cpp

  // Texts of the form name=value; any other is skipped.
  void SetCommandLineValues(const std::vector<std::string>& assignments);
  // The files of --varlist, --silent and --varxml. A missing file queues a message and gives false;
  // a bad one throws.
  bool LoadValuesTextFile(const std::string& path);
  bool LoadUserIntentionsFile(const std::string& path);
  bool LoadValuesXMLFile(const std::string& path);
  const std::string& GetUserIntentionsPath() const { return user_intentions_path_; }
  bool HasValuesXMLFile() const { return !values_xml_path_.empty(); }
  // How an administrator gives a silent run the answer to `name` that it lacks, with the answers
  // files that the run read.
  std::string DescribeMissingAnswer(const std::string& name,
                                    const std::string& value = "VALUE") const;

  // `item` is empty for a whole variable. GetPreviousValue requires HasPreviousValue.
  bool HasPreviousValue(const std::string& name, const std::string& item,
                        const std::string& feature) const;
  PreviousValue GetPreviousValue(const std::string& name, const std::string& item,
                                 const std::string& feature) const;

  // Values accepted on the panels of this run, by "variable" or "variable.item". They survive Back.
  void SetUserValue(const std::string& reference, const std::string& feature, std::string value);
  std::optional<std::string> GetUserValue(const std::string& reference,
                                          const std::string& feature) const;

  // Software management: software_management.cpp. In any other mode these do nothing. They explain
  // themselves, refusals included, in the lines of the variable SoftwareMgt_Resume.

  void ListInstalledLevels();
  // Level texts; empty when there is none or the operation is refused.
  std::string GetInstalledVersionText() const;
  std::string GetVersionToCommit();
  // An unfinished upgrade is rolled back to the finished level below it.
  std::string GetVersionToRollback();
  // The level of an upgrade that did not finish, which software management finds beside the
  // finished level; empty when there is none.
  const std::string& GetUnfinishedUpgradeLevel() const { return unfinished_upgrade_; }
  // A rollback that was killed is to be made again before anything else, an unfinished upgrade
  // below it included.
  bool IsRollbackInterrupted() const;
  void ReloadInstalledComponents();
  // The passwords that the upgrade actions of `level`'s media may use and that neither the media
  // nor an answer gives a value, by name, each once. Passwords are never recorded, so a rollback to
  // `level` would run those actions with them empty. Throws when a description cannot be read.
  std::vector<std::string> FindUnansweredPasswords(const ZORInsInstalledComponents& level) const;
  // Has the result panel shown and, unless IsSingleOperation, the choice of operation asked again.
  void UnlockSoftwareMgtVariables();
  // Whether the run ends after one operation: it is silent, the operation came as a fixed answer,
  // ZORSoftwareMgtSingleExec is set, or the administrator has asked it to stop.
  bool IsSingleOperation() const;
  // A request to stop that came too late to cancel the operation, which has finished: its result
  // panel ends with `line`, and the run with the panel. False outside software management, and
  // where the panel has been shown already: the line is the caller's to say then.
  bool TellOfLateExitRequest(const std::string& line);

  // The report of --xmlreport: xml_report.h. It is rewritten after every dialog.

  void SetXMLReportPath(std::string path) { xml_report_.SetPath(std::move(path)); }
  bool WriteXMLReport() { return xml_report_.Write(); }
  void AddDialogToXMLReport(const ZORInsModalDialog& dialog) { xml_report_.AddDialog(dialog); }
  // Why the file does not hold the report as it is; empty when it does, or when there is none.
  const std::string& GetXMLReportFailure() const { return xml_report_.GetFailure(); }

  // The records of this run: target_records.cpp. A record that cannot be written throws and leaves
  // "incomplete".

  // Before the first regular action: moves the logs into the target, writes the "incomplete"
  // snapshot and ends roll-back.
  void SaveInstallData();
  // Before files are installed early, in a run that installs files: writes the "incomplete"
  // snapshot, so that a kill leaves a run that a later one resumes or rolls back, and keeps
  // roll-back, so that a failure of this run still undoes the early files.
  void SaveEarlyInstallData();
  // Once the early files are undone: takes back the snapshot that SaveEarlyInstallData published,
  // so that the target is as this run found it.
  void DropEarlyInstallData();
  // After a run that stopped before it changed anything: takes back the snapshot that
  // SaveInstallData published where there was none, so that the target stays at the level that the
  // run found and no unfinished run is left to resume or roll back. False when this run published
  // none: it took up an unfinished one, or saved nothing.
  bool WithdrawUnchangedRun();
  // Refuses a first installation, before its files are written, when a folder other than
  // TARGET_PATH that they go to holds anything: filled_folders.cpp. Each folder is looked at once,
  // when its variable is fixed.
  void RefuseFilledTargetFolders();
  // At the end of a run that was saved: writes its records, or tidies an uninstalled target.
  void CleanUpTarget();
  // Final records when the run is finished with kSuccess; else the "incomplete" snapshot.
  void WriteInstallData();

 private:
  void WriteSnapshot(const ZORInsIO::Path& install_data);
  void KeepJournalOfReconfiguration(const ZORInsIO::Path& install_data);
  // run_kinds.cpp
  void ReadMediaFolder(const std::string& folder);
  void SetRunKind(InstallMode mode);

  // mode_decision.cpp
  void ForgetTarget();
  // Claims the target and completes or takes back what an interrupted run left there.
  void TakeOverTarget(const std::string& target, const ZORInsIO::Path& install_data);
  // Reads the target's records afresh, those of an interrupted run where it is taken up.
  void ReadRecords(const ZORInsIO::Path& install_data);
  // Held from the moment a run examines its target until it ends, because another run there would
  // take this one's unfinished work for an interrupted run of its own. Refuses the run when another
  // process holds it.
  void ClaimTarget(const std::string& target);
  // Whether the target holds an interrupted installation that this run may take up.
  bool TakeUpInterruptedRun(const ZORInsIO::Path& install_data);
  // Brings back the newer level of a rollback that did not end, so that the rollback can be made
  // again; any other run is refused until one ends.
  void TakeBackInterruptedRollback(const ZORInsIO::Path& install_data);
  // Completes a commit that did not end: the level was committed when it began. Refuses the run
  // when that fails, but for an uninstallation.
  void CompleteInterruptedCommit(const ZORInsIO::Path& install_data);
  // For an uninstallation, after the above.
  void FindFilesKeptByCommits(const ZORInsIO::Path& install_data);
  // Any run but an uninstallation says where they are.
  void NameFilesKeptByCommit(const ZORInsIO::Path& folder);

  // software_management.cpp
  void PrepareSoftwareMgt(std::shared_ptr<ZORInsMedia> installed);

  std::unique_ptr<ZORInsJournal> journal_;
  // Where commits kept the administrator's files, for the uninstallation.
  std::vector<std::string> folders_kept_by_commits_;
  std::shared_ptr<ZORInsMedia> media_;
  // What an uninstallation started with. Its variables point at it, and the journal at them.
  std::shared_ptr<ZORInsMedia> built_in_media_;
  std::shared_ptr<ZORInsMedia> installed_media_;  // Software management only.
  std::unique_ptr<ZORInsUserIntentions> answers_;
  std::unique_ptr<ZORInsInstallData> install_data_;
  std::unique_ptr<ZORInsInstalledComponents> installed_components_;
  std::unordered_map<std::string, std::string> user_values_;
  std::vector<ZORInsIdent> idents_;
  std::map<ZORInsVersion, std::string> level_names_;
  std::map<ActionType, std::vector<std::shared_ptr<ZORInsAction>>> declared_actions_;
  std::map<std::pair<std::string, std::string>, GivenMode> given_modes_;  // By target and dest.
  std::set<std::pair<std::string, std::string>> kept_out_files_;          // Target and dest.
  std::unordered_map<std::string, ZORInsLock> locks_;
  std::optional<ZORInsLock> target_lock_;
  std::string claimed_target_;
  std::string unfinished_upgrade_;

  // Empty for a built-in media.
  std::string meta_toc_path_;
  std::string media_xml_path_;
  std::string media_db_path_;
  std::string user_intentions_path_;
  std::string values_xml_path_;
  std::string values_text_path_;
  ZORInsXMLReport xml_report_;

  ZORInsEnum::UIMode ui_mode_;
  ZORInsEnum::SourceKind source_kind_;
  InstallMode install_mode_ = InstallMode::FirstInstall;
  ZORInsEnum::ResultStatus result_status_ = ZORInsEnum::ResultStatus::kSuccess;
  ZORInsEnum::IncompleteChoice incomplete_choice_ = ZORInsEnum::IncompleteChoice::kNotAsked;
  bool silent_ = false;
  bool rollback_enabled_ = true;
  bool early_snapshot_written_ = false;
  bool early_snapshot_published_ = false;  // By this run, where there was none.
  bool snapshot_published_ = false;        // Likewise, by SaveInstallData.
  bool finished_ = false;
  bool mode_decided_ = false;
  bool takes_up_leftovers_ = false;
  std::set<std::string> checked_folders_;  // By RefuseFilledTargetFolders.
  bool selection_checked_ = false;
  bool stop_requested_ = false;  // By a request to stop that came too late for an operation.
};
