// Reads what the target holds, and decides what kind of installation the run makes there.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/actions/files/administrators_files.h"
#include "engine/actions/files/check_file.h"
#include "engine/actions/journal/journal.h"
#include "engine/core/environment.h"
#include "engine/core/install_mode_names.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/message.h"
#include "engine/core/ui/screen_line.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/media/records/commit_note.h"
#include "engine/media/records/folder_listing.h"
#include "engine/media/records/install_data.h"
#include "engine/media/records/installed_components.h"
#include "engine/media/records/kept_files.h"
#include "engine/media/records/record_file.h"
#include "engine/media/records/rollback_hold.h"
#include "engine/media/records/snapshot.h"
#include "engine/media/records/uninstalled.h"
#include "engine/media/state/compatibility.h"
#include "engine/media/state/db.h"
#include "engine/media/state/refusal.h"
#include "engine/variables/base_string.h"
#include "engine/variables/user_intentions.h"
#include "engine/vocabulary/reserved_names.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/path.h"
#include "setupbase/io/trust.h"
#include "setupbase/io/whole_file.h"

namespace {

using InstalledMedias = ZORInsMedia::InstalledMedias;
using InstMode = ZORInsMedia::InstMode;
using ZORInsEnum::IncompleteChoice;
using ZORInsEnum::InstallMode;
using ZORInsIO::Path;

// The media that resumes a run must be the one that began it: another, even of the same name and
// level, would install its own files over part of the first one's, and the records would hold a
// mixture of both. `descriptions` are the paths of the media's own meta.TOCxml and media.db, if it
// was read from a folder.
void RequireSameMedia(const ZORInsMedia& media, const Path& incomplete,
                      const std::vector<std::string>& descriptions) {
  ZORInsMedia interrupted;
  interrupted.LoadMediaXML((incomplete + kMediaXMLFile).GetPath());
  if (interrupted.GetRootFeature() != media.GetRootFeature()) {
    Refuse({.key = "Install.IncompleteWrongMedia",
            .details = {"Installed media name: " + interrupted.GetRootFeature()}});
  }
  if (interrupted.GetLevelText() != media.GetLevelText()) {
    Refuse({.key = "Install.IncompleteWrongLevel",
            .details = {"Installed media level: " + interrupted.GetLevelText()}});
  }
  for (const std::string& own : descriptions) {
    if (own.empty()) continue;  // Not read from a folder.
    const std::string copy = (incomplete + Path{own}.GetFileName()).GetPath();
    const std::optional<std::string> began = ZORInsIO::ReadWholeFile(copy);
    if (began && began == ZORInsIO::ReadWholeFile(own)) continue;
    Refuse({.key = "Install.IncompleteWrongMedia",
            .details = {"The interrupted run began with " +
                            interrupted.GetProductInfo("versionLongName") + ", whose " +
                            Path{own}.GetFileName() + " is not " + own,
                        "Its copy: " + copy}});
  }
}

// The level that an interrupted run was upgrading a finished level to; nothing when it was no
// upgrade. The upgrade keeps the backups of the older level, so that it can be rolled back whether
// it is complete or not.
std::optional<std::string> FindUnfinishedUpgrade(const Path& install_data) {
  const std::string components_file = (install_data + kInstalledComponentsFile).GetPath();
  if (!IsRecordPresent(components_file)) return std::nullopt;
  ZORInsInstalledComponents installed;
  installed.Read(components_file);
  ZORInsMedia interrupted;
  interrupted.LoadMediaXML((install_data + kIncompleteFolder + kMediaXMLFile).GetPath());
  const auto is_older = [&](const auto& entry) {
    return entry.second.level < interrupted.GetLevel();
  };
  for (const auto& [type, components] : installed.GetTable()) {
    if (!components.empty() && std::ranges::all_of(components, is_older)) {
      return interrupted.GetLevelText();
    }
  }
  return std::nullopt;
}

[[noreturn]] void RefuseWhileInterrupted(const Path& install_data) {
  if (const std::optional<std::string> level = FindUnfinishedUpgrade(install_data)) {
    Refuse({.key = "Install.IncompleteUpgrade",
            .parameters = {*level, install_data.GetParent().GetPath()}});
  }
  Refuse({"Install.Incomplete"});
}

InstalledMedias LoadInstalledMedias(const ZORInsInstalledComponents& installed,
                                    const Path& install_data) {
  InstalledMedias medias;
  for (const auto& [type, components] : installed.GetTable()) {
    for (const auto& [name, component] : components) {
      std::shared_ptr<ZORInsMedia>& media = medias[component.level][component.media];
      if (media) continue;
      media = std::make_shared<ZORInsMedia>();
      media->LoadMediaXML(
          (snapshot::DescriptionFolder(install_data, component.level.GetText(), component.media) +
           kMediaXMLFile)
              .GetPath());
    }
  }
  return medias;
}

// An uninstallation, a software management and a reconfiguration are asked for; the other modes
// follow from the media and the records.
bool IsLeftToTheMedia(InstallMode mode) {
  return mode != InstallMode::Uninstall && mode != InstallMode::SoftwareMgt &&
         mode != InstallMode::Reconfig;
}

InstallMode ChooseMode(const ZORInsMedia& media, const ZORInsInstallData& records,
                       const InstalledMedias& installed) {
  if (media.GetInstMode() == InstMode::kUpgrade) return InstallMode::Upgrade;
  if (records.IsEmpty() || records.GetComponents().empty()) return InstallMode::FirstInstall;
  const bool same_level = installed.size() == 1 && installed.contains(media.GetLevel());
  return media.GetInstMode() == InstMode::kStandalone || same_level ? InstallMode::Additional
                                                                    : InstallMode::Upgrade;
}

// Running as root, whatever another user could change would let them choose what root runs there:
// a program of their own behind the records' whenDelete launch, for one.
void RequireTrustedTarget(const std::string& target, bool works_on_records) {
  const Path folder{target};
  std::string why = ZORInsIO::WhyRootMayNotTrust(target);
  for (const char* own : {kInstallDataFolder, kBackupFolder}) {
    if (why.empty()) why = ZORInsIO::WhyRootMayNotTrustTree((folder + own).GetPath());
  }
  if (why.empty()) return;
  Refuse({.key = "Install.Untrusted",
          .parameters = {why, ZORInsIO::kAllowUntrustedSwitch},
          .severity = works_on_records ? Severity::kError : Severity::kWarning});
}

void RequireUninstallable(const std::string& target, const Path& install_data) {
  if (!ZORInsIO::Exists(install_data.GetPath())) {
    Refuse({.key = "Install.NonEmptyUninstall", .severity = Severity::kError});
  }
  if (!ZORInsActionCheckFile::CheckPath(target, "dir", "existAndWritable",
                                        /*refuse_spaces=*/false)) {
    Refuse({.key = "Install.CannotWriteUninstall", .severity = Severity::kError});
  }
}

// What an uninstallation, or a run that installed nothing, leaves behind belongs to no
// installation.
bool HoldsNoInstallation(const std::string& target) {
  if (!ZORInsIO::Exists(target)) return true;
  const Path install_data = Path{target} + kInstallDataFolder;
  if (ZORInsIO::Exists(install_data.GetPath()) && (!ZORInsIO::IsDirectory(install_data.GetPath()) ||
                                                   !snapshot::HoldsNoInstallation(install_data))) {
    return false;
  }
  return kept_files::HoldsOnlyKeptFiles(Path{target});
}

// The journal, draft or media descriptions of a first installation that failed or was killed before
// it wrote any records; the logs alone are what an uninstallation leaves. Backups come from an
// upgrade, which had records.
bool HoldsLeftoversOfARun(const Path& install_data) {
  if (!ZORInsIO::IsDirectory(install_data.GetPath()) ||
      !snapshot::HoldsNoInstallation(install_data) ||
      ZORInsIO::Exists((install_data.GetParent() + kBackupFolder).GetPath())) {
    return false;
  }
  try {
    return std::ranges::any_of(
        folder_listing::List(install_data, ZORInsIO::kAnyType),
        [](const folder_listing::Entry& entry) { return entry.name != kLogFolder; });
  } catch (const std::exception&) {
    return false;
  }
}

// Only a first installation needs no records, and it needs the folder to itself.
void CheckTargetWithoutRecords(const ZORInsMedia& media, InstallMode mode,
                               const std::string& target) {
  const auto refuse = [&](const char* key) { Refuse({key, {}, {target}, Severity::kError}); };
  if (mode == InstallMode::Reconfig) refuse("Install.Reconfig");
  if (mode == InstallMode::Uninstall) refuse("Install.NonEmptyUninstall");
  if (mode == InstallMode::SoftwareMgt) refuse("Install.SoftwareMgtNoInstallData");
  if (mode != InstallMode::FirstInstall) {
    Refuse({media.GetInstMode() == InstMode::kUpgrade ? "Errors.DB.NoPreviousVersion"
                                                      : "Errors.DB.NoPreviousVersionFullHF",
            {media.GetProductName()},
            {target}});
  }
  if (const int longest = media.GetMaxInstPathLen();
      longest > 0 && target.size() > static_cast<std::size_t>(longest)) {
    Refuse({"Install.PathTooLong", {target, std::to_string(longest)}, {}, Severity::kError});
  }
  if (!IsSwitchOn("ZORAdmInstDebugPathNotEmpty") && !HoldsNoInstallation(target)) {
    Refuse({.key = "Install.NonEmpty", .details = {target}});
  }
}

bool FindsNoRecords(const ZORInsInstallData& records, IncompleteChoice choice, InstallMode mode,
                    bool nothing_installed) {
  const bool works_on_installed =
      mode == InstallMode::Uninstall || mode == InstallMode::SoftwareMgt;
  return (records.IsEmpty() && choice == IncompleteChoice::kNotAsked) ||
         (works_on_installed && nothing_installed);
}

void NameLevels(const InstalledMedias& installed, std::map<ZORInsVersion, std::string>& names) {
  for (const auto& [level, medias] : installed) {
    names.try_emplace(level, medias.begin()->second->GetProductName());
  }
}

// The records name the folder that was installed into. In a copy of an installation that is the
// original, which this run must not touch.
std::shared_ptr<ZORInsMedia> DescribeInstalledSoftware(const Path& install_data,
                                                       const InstalledMedias& installed,
                                                       const ZORInsVariableBaseString& target) {
  auto media = std::make_shared<ZORInsMedia>();
  media->LoadInstalledMedia(install_data.GetPath(), installed);
  for (const auto& [name, feature] : media->GetFeatureTable()) {
    for (const auto& variable : feature.GetVariableNodes()) {
      auto* path = dynamic_cast<ZORInsVariableBaseString*>(variable.get());
      if (path == nullptr || path->GetName() != kTargetPathVariable) continue;
      path->SetValue(target.GetRawValue(), ZORInsVariable::SetBy::kUser);
      path->SetFixed(true, ZORInsVariable::SetBy::kUser);
    }
  }
  return media;
}

// Where the folder is once every link on the way is resolved, a last one that leads nowhere yet
// included, so that two spellings of one folder lock each other out. The spelling itself when it
// cannot be resolved.
std::string LocateFolder(const std::string& target) {
  namespace fs = std::filesystem;
  constexpr int kMostLinks = 40;  // As many as the system follows on one path.
  std::error_code error;
  fs::path located = fs::absolute(target, error);
  for (int links = 0; !error && links < kMostLinks; ++links) {
    located = fs::weakly_canonical(located, error);
    std::error_code missing;
    if (error || !fs::is_symlink(fs::symlink_status(located, missing))) break;
    located = located.parent_path() / fs::read_symlink(located, error);
  }
  return Path{error ? target : located.string()}.GetPath();
}

void ReportMode(const ZORInsDB& state, const std::string& target) {
  ZORInsLoggers::LogLine(
      ZORInsLoggers::Everything,
      ZORInsLoggers::MakeHeader(std::string{"Installer mode: "} +
                                ZORInsEnum::NamesOf(state.GetInstallMode()).logged));
  if (state.IsSilent()) SayOnScreen("Using TARGET_PATH value: " + target);
}

}  // namespace

void ZORInsDB::DecideInstallMode() {
  const auto target_variable = media_->GetVariableAs<ZORInsVariableBaseString>(kTargetPathVariable);
  if (!target_variable || !target_variable->IsFixed()) return;
  const std::string target = target_variable->GetValue();
  const Path install_data = Path{target} + kInstallDataFolder;
  if (!Path{target}.IsEmpty()) TakeOverTarget(target, install_data);
  ReadRecords(install_data);
  const InstalledMedias installed = LoadInstalledMedias(*installed_components_, install_data);

  if (install_mode_ == InstallMode::Uninstall) RequireUninstallable(target, install_data);
  if (IsLeftToTheMedia(install_mode_))
    install_mode_ = ChooseMode(*media_, *install_data_, installed);
  ReportMode(*this, target);
  install_data_->AdjustForInstallMode(install_mode_);
  if (ZORInsLoggers::IsSocketEnabled()) install_data_->SendToLogListener();

  takes_up_leftovers_ = false;
  if (FindsNoRecords(*install_data_, incomplete_choice_, install_mode_, installed.empty())) {
    takes_up_leftovers_ =
        install_mode_ == InstallMode::Uninstall && HoldsLeftoversOfARun(install_data);
    if (!takes_up_leftovers_) CheckTargetWithoutRecords(*media_, install_mode_, target);
  }
  if (takes_up_leftovers_) {
    // Nothing is installed, and the uninstallation's own media describes as much.
  } else if (install_mode_ == InstallMode::Uninstall) {
    media_ = DescribeInstalledSoftware(install_data, installed, *target_variable);
  } else if (install_mode_ == InstallMode::SoftwareMgt) {
    NameLevels(installed, level_names_);
    PrepareSoftwareMgt(DescribeInstalledSoftware(install_data, installed, *target_variable));
  } else {
    CheckCompatibility(*media_, install_mode_, installed, target);
  }
}

void ZORInsDB::TakeOverTarget(const std::string& target, const Path& install_data) {
  RequireTrustedTarget(
      target, install_mode_ == InstallMode::Uninstall || install_mode_ == InstallMode::SoftwareMgt);
  ClaimTarget(target);
  // Records that were marked void need nothing else completed.
  uninstalled::CompleteDrop(install_data);
  snapshot::CompleteCommit(install_data);
  TakeBackInterruptedRollback(install_data);
  CompleteInterruptedCommit(install_data);
  if (install_mode_ == InstallMode::Uninstall) FindFilesKeptByCommits(install_data);
}

void ZORInsDB::ReadRecords(const Path& install_data) {
  const bool interrupted = TakeUpInterruptedRun(install_data);
  const Path components_file =
      (interrupted && install_mode_ == InstallMode::Uninstall ? install_data + kIncompleteFolder
                                                              : install_data) +
      kInstalledComponentsFile;
  ForgetTarget();
  install_data_->Load(install_data, media_->GetLevel(), install_mode_);
  if (IsRecordPresent(components_file.GetPath())) {
    installed_components_->Read(components_file.GetPath());
  }
  journal_->RecordDatabaseStep();
}

bool ZORInsDB::TakeUpInterruptedRun(const Path& install_data) {
  // What an interrupted run in another target left holds none of this one's values.
  answers_->ForgetRecovered();
  unfinished_upgrade_.clear();
  const Path incomplete = install_data + kIncompleteFolder;
  if (!IsRecordPresent(incomplete.GetPath())) {
    // The answer was given for another target.
    incomplete_choice_ = IncompleteChoice::kNotAsked;
    return false;
  }
  if (install_mode_ == InstallMode::SoftwareMgt) {
    // Software management works on the finished level below, and can roll the upgrade back.
    const std::optional<std::string> level = FindUnfinishedUpgrade(install_data);
    if (!level) RefuseWhileInterrupted(install_data);
    unfinished_upgrade_ = *level;
    return false;
  }
  if (install_mode_ == InstallMode::Reconfig) RefuseWhileInterrupted(install_data);
  if (install_mode_ != InstallMode::Uninstall) {
    if (incomplete_choice_ == IncompleteChoice::kNotAsked) {
      throw IncompleteInstall{FindUnfinishedUpgrade(install_data).has_value()};
    }
    RequireSameMedia(*media_, incomplete, {meta_toc_path_, media_db_path_});
  }

  answers_->ReadRecoveryFile((incomplete + kIncompleteAnswersFile).GetPath());
  const auto is_anonymous = [](const ZORInsIdent& one) {
    return one.GetIdent() == ZORInsIdent::kNone;
  };
  if (!answers_->HasVariable(kIdentVariable) && std::ranges::any_of(idents_, is_anonymous)) {
    answers_->Add(kIdentVariable, ZORInsIdent::kNone, /*fixed=*/true);
  }
  answers_->ToXML("Recovery");
  return true;
}

void ZORInsDB::TakeBackInterruptedRollback(const Path& install_data) {
  rollback_hold::DeleteUnread(install_data);
  if (!rollback_hold::IsLeftBehind(install_data)) return;
  if (install_mode_ != InstallMode::SoftwareMgt) {
    Refuse({.key = "Install.RollbackInterrupted",
            .parameters = {install_data.GetParent().GetPath()},
            .severity = Severity::kError});
  }
  rollback_hold::PutBack(install_data);
  ZORInsLoggers::LogLine(ZORInsLoggers::Everything,
                         "A rollback did not end in " + install_data.GetPath());
}

void ZORInsDB::CompleteInterruptedCommit(const Path& install_data) {
  const std::optional<commit_note::Unfinished> commit = commit_note::FindUnfinished(install_data);
  if (!commit) return;
  const ZORInsVersion& level = commit->level;
  ZORInsLoggers::LogLine(
      ZORInsLoggers::Everything,
      "Completing the commit of level " + level.GetText() + " in " + install_data.GetPath());
  if (commit->kept_files && ZORInsIO::Exists(commit->kept_files->GetPath())) {
    // Its screen may never have named them; an uninstallation gives them back.
    if (install_mode_ == InstallMode::Uninstall) {
      folders_kept_by_commits_.push_back(commit->kept_files->GetPath());
    } else {
      NameFilesKeptByCommit(*commit->kept_files);
    }
  }
  std::vector<std::string> failures;
  if (commit_note::Complete(
          install_data, level, commit->kept_files,
          {.failed = [&](const std::string& line) { failures.push_back(line); }})) {
    return;
  }
  for (const std::string& line : failures) ZORInsLoggers::LogLine(ZORInsLoggers::Errors, line);
  // An uninstallation deletes what is left anyway.
  if (install_mode_ == InstallMode::Uninstall) return;
  Refuse({.key = "Install.CommitInterrupted",
          .parameters = {level.GetText(), install_data.GetParent().GetPath()},
          .details = failures,
          .severity = Severity::kError});
}

void ZORInsDB::FindFilesKeptByCommits(const Path& install_data) {
  // A list that cannot be read stops the uninstallation before anything goes: the folders that it
  // names hold the only copies of the administrator's files.
  std::vector<std::string> folders;
  for (const Path& folder : commit_note::ListFoldersOfKeptFiles(install_data)) {
    if (ZORInsIO::Exists(folder.GetPath())) folders.push_back(folder.GetPath());
  }
  // The commit that this run completed may not have listed its own.
  for (std::string& folder : folders_kept_by_commits_) {
    if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(std::move(folder));
  }
  folders_kept_by_commits_ = std::move(folders);
}

void ZORInsDB::NameFilesKeptByCommit(const Path& folder) {
  std::vector<std::string> files;
  try {
    for (const administrators_files::Kept& file : administrators_files::ListKept(folder)) {
      files.push_back(file.path);
    }
  } catch (const std::exception& error) {
    ZORInsLoggers::LogLine(ZORInsLoggers::Errors, error.what());
  }
  if (files.empty()) files.push_back(folder.GetPath());
  std::string line =
      "A commit that did not end kept the administrator's files that an upgrade replaced, and "
      "that could not go back to their places, as ";
  for (const std::string& file : files) {
    line += '"' + file + (&file == &files.back() ? "\"." : "\", ");
  }
  ZORInsLoggers::LogLine(ZORInsLoggers::Everything, line);
  ZORInsCommunication::GetInstance().messageQueue.Push<ZORInsMessageProgressInfo>(std::move(line));
}

void ZORInsDB::ClaimTarget(const std::string& target) {
  const std::string name = "Installation folder " + LocateFolder(target);
  if (target_lock_ && claimed_target_ == name) return;
  // A second lock of the same file would be released with the first, so the first goes before.
  target_lock_.reset();
  ZORInsLock lock{name};
  if (!lock.Lock()) {
    Refuse({.key = lock.IsBusy() ? "Install.TargetInUse" : "Install.TargetLockRefused",
            .parameters = {target, lock.Refusal()},
            .severity = Severity::kError});
  }
  target_lock_ = std::move(lock);
  claimed_target_ = name;
}

void ZORInsDB::ForgetTarget() {
  mode_decided_ = false;
  install_data_->Clear();
  installed_components_->Clear();
  ZORInsAction::ResetInstalledFilesData();
}

void ZORInsDB::UndoModeDecision() {
  ForgetTarget();
  if (install_mode_ == InstallMode::Additional || install_mode_ == InstallMode::Upgrade) {
    install_mode_ = InstallMode::FirstInstall;
  }
}
