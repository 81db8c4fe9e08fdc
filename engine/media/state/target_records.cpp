// How a run keeps the InstallData folder of its target.
//
// The folder "incomplete" appears before the first regular action and goes only when every final
// record is in place, so at any moment a later run can tell an interrupted installation.

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/actions/files/action_results.h"
#include "engine/actions/files/remove_files.h"
#include "engine/actions/journal/journal.h"
#include "engine/core/exception.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/sqlite.h"
#include "engine/core/ui/communication.h"
#include "engine/core/ui/message.h"
#include "engine/core/xml_access.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/media/records/answers_file.h"
#include "engine/media/records/folder_listing.h"
#include "engine/media/records/install_data.h"
#include "engine/media/records/installed_components.h"
#include "engine/media/records/kept_files.h"
#include "engine/media/records/snapshot.h"
#include "engine/media/records/uninstalled.h"
#include "engine/media/state/db.h"
#include "engine/variables/base_string.h"
#include "engine/variables/variable.h"
#include "engine/vocabulary/reserved_names.h"
#include "engine/vocabulary/setting.h"
#include "platform/bundles/resources.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/file_descriptor.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/file_tree.h"
#include "setupbase/io/path.h"
#include "setupbase/io/system_info.h"
#include "setupbase/io/whole_file.h"
#include "setupbase/text/strings.h"

namespace {

using ZORInsEnum::InstallMode;
using ZORInsIO::Path;

// Nothing for an empty value too, below which every name would start at the root.
std::optional<Path> FindTarget(const ZORInsMedia& media, bool must_be_fixed) {
  const auto variable = media.GetVariableAs<ZORInsVariableBaseString>(kTargetPathVariable);
  if (!variable || (must_be_fixed && !variable->IsFixed())) return std::nullopt;
  const Path target{variable->GetValue()};
  if (target.IsEmpty()) return std::nullopt;
  return target;
}

// For housekeeping that the installation can do without.
void Attempt(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& error) {
    ZORInsLoggers::LogLine(ZORInsLoggers::Everything, error.what());
  }
}

bool InstallsFiles(InstallMode mode) {
  return mode == InstallMode::FirstInstall || mode == InstallMode::Additional ||
         mode == InstallMode::Upgrade;
}

std::string NameLogFolder(const ZORInsMedia& media) {
  std::string name = ZORInsLoggers::GetCreationTime() + '_' + media.GetRootFeature();
  ZORInsString::ReplaceAll(name, '\\', '_');
  return name;
}

std::string NameAnswersFile(const ZORInsMedia& media, InstallMode mode) {
  std::string name = "UserIntentions_" + media.GetType();
  if (mode == InstallMode::Upgrade) name += '_' + media.GetLevelText();
  if (mode == InstallMode::Reconfig) name += "_Reconfig_" + media.GetLevelText();
  if (mode == InstallMode::Additional) name += "_Additional_" + media.GetLevelText();
  return name + ".xml";
}

// The copy is whole or absent, and does not inherit the permissions of a read-only media.
void CopyWhole(const std::string& source, const Path& copy) {
  ZORInsIO::CreateDir(copy.GetParent().GetPath());
  const std::optional<std::string> content = ZORInsIO::ReadWholeFile(source);
  if (!content) {
    throw ZORInsError::Exception{
        "Cannot open file " + source + " - " + ZORInsSys::GetErrnoMessage(errno),
        ZORInsInstallData::kModule.Error()};
  }
  if (std::string failure; !ZORInsIO::ReplaceFile(copy.GetPath(), *content, 0666, &failure)) {
    throw ZORInsError::Exception{DescribeUnwrittenFile(copy.GetPath(), failure),
                                 ZORInsInstallData::kModule.Error()};
  }
}

using GivenModes = std::map<std::pair<std::string, std::string>, ZORInsDB::GivenMode>;
using KeptOutFiles = std::set<std::pair<std::string, std::string>>;

constexpr const char* kMakeGivenModes[] = {
    "CREATE TABLE IF NOT EXISTS GivenModes (dest TEXT, target TEXT, shipped INTEGER)"};
constexpr char kSetGivenMode[] =
    "UPDATE Files SET mode = CAST(?1 AS INTEGER) WHERE dest = ?2 AND ifnull((SELECT variable"
    " FROM TargetDir WHERE TargetDir.targetid = Files.targetid), 'TARGET_PATH') = ?3";
// The first mode given keeps what the media shipped; a later run of the same level, such as a
// reconfiguration, may give the mode again.
constexpr char kAddShippedMode[] =
    "INSERT INTO GivenModes SELECT ?2, ?3, CAST(?1 AS INTEGER) WHERE NOT EXISTS"
    " (SELECT 1 FROM GivenModes WHERE dest = ?2 AND target = ?3)";
constexpr char kLeaveOut[] =
    "DELETE FROM Files WHERE dest = ?1 AND ifnull((SELECT variable FROM TargetDir"
    " WHERE TargetDir.targetid = Files.targetid), 'TARGET_PATH') = ?2";

// The modes that a file list gives, as it writes them: the octal digits, read as a decimal number.
std::string ModeColumn(unsigned mode) {
  std::ostringstream digits;
  digits << std::oct << mode;
  return digits.str();
}

// The bytes of the file list `image` with the modes that the files were given where they differ
// from the media's, and those that the media ships in GivenModes(dest, target, shipped), and
// without the files that were kept out; nothing when the list cannot be changed.
std::optional<std::string> AsInstalled(const std::string& image, const GivenModes& modes,
                                       const KeptOutFiles& kept_out) {
  ZORInsSQLiteDB database;
  if (!database.OpenCopy(image)) return std::nullopt;
  try {
    ZORInsSQLiteStatement statement;
    for (const char* command : kMakeGivenModes) {
      if (!statement.Prepare(command, database)) return std::nullopt;
      statement.Step();
    }
    ZORInsSQLiteStatement given;
    ZORInsSQLiteStatement shipped;
    ZORInsSQLiteStatement left_out;
    if (!given.Prepare(kSetGivenMode, database) || !shipped.Prepare(kAddShippedMode, database) ||
        !left_out.Prepare(kLeaveOut, database)) {
      return std::nullopt;
    }
    for (const auto& [target, dest] : kept_out) {
      left_out.BindText(1, dest);
      left_out.BindText(2, target);
      left_out.Step();
    }
    for (const auto& [file, mode] : modes) {
      for (ZORInsSQLiteStatement* change : {&given, &shipped}) {
        change->BindText(1, change == &given ? ModeColumn(mode.mode) : ModeColumn(mode.shipped));
        change->BindText(2, file.second);
        change->BindText(3, file.first);
        change->Step();
      }
    }
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  return database.Image();
}

// Writes the file list `source` to `kept` with the modes that the files were given, and without
// the files that were kept out.
void KeepFileList(const std::string& source, const Path& kept, const GivenModes& modes,
                  const KeptOutFiles& kept_out) {
  const std::optional<std::string> image = ZORInsIO::ReadWholeFile(source);
  const std::optional<std::string> changed = image ? AsInstalled(*image, modes, kept_out) : image;
  ZORInsIO::CreateDir(kept.GetParent().GetPath());
  if (!changed || !ZORInsIO::ReplaceFile(kept.GetPath(), *changed)) {
    throw ZORInsError::Exception{"Cannot record the installed files in " + kept.GetPath(),
                                 ZORInsInstallData::kModule.Error()};
  }
}

Path KeptDescriptionFolder(const ZORInsMedia& media, const Path& install_data) {
  return install_data + media.GetLevelText() + media.GetRootFeature();
}

// Upgrades, checks and the uninstallation read the description of each installed media from there.
void KeepDescription(const ZORInsMedia& media, const Path& install_data, const GivenModes& modes,
                     const KeptOutFiles& kept_out) {
  const Path folder = KeptDescriptionFolder(media, install_data);
  for (const char* name : {kMetaTOCFile, kMediaXMLFile, kMediaDBFile}) {
    // The file list was kept when the run began, before the files were given their modes.
    const bool changes_list =
        std::string_view{name} == kMediaDBFile && (!modes.empty() || !kept_out.empty());
    if (ZORInsIO::Exists((folder + name).GetPath()) && !changes_list) continue;
    const std::string source = (snapshot::Folder(install_data) + name).GetPath();
    if (changes_list) {
      KeepFileList(source, folder + name, modes, kept_out);
    } else {
      CopyWhole(source, folder + name);
    }
  }
}

// A run that installs no files, such as a reconfiguration, may still give an installed file a mode
// (a password action closes it to others): the installed level's file list takes it in, as an
// installation's does, so that the check and the next upgrade or rollback hold the file to it.
void KeepGivenModes(const ZORInsMedia& media, const Path& install_data, const GivenModes& modes) {
  const Path kept = KeptDescriptionFolder(media, install_data) + kMediaDBFile;
  if (modes.empty() || !ZORInsIO::Exists(kept.GetPath())) return;
  KeepFileList(kept.GetPath(), kept, modes, {});
}

// The description that a run kept without ever finishing may be that of a damaged media.
void DropAbandonedDescription(const ZORInsDB& state, const Path& install_data) {
  const ZORInsMedia& media = *state.GetMedia();
  for (const auto& [type, components] : state.GetInstalledComponents().GetTable()) {
    for (const auto& [name, installed] : components) {
      if (installed.media == media.GetRootFeature() && installed.level == media.GetLevel()) return;
    }
  }
  const Path folder = install_data + media.GetLevelText() + media.GetRootFeature();
  for (const char* name : {kMetaTOCFile, kMediaXMLFile, kMediaDBFile}) {
    ZORInsIO::Delete((folder + name).GetPath());
  }
}

// What the actions of a run that was undone wrote is gone with it, unless the level is installed.
void DropAbandonedActionResults(const ZORInsDB& state, const Path& install_data) {
  const ZORInsMedia& media = *state.GetMedia();
  for (const auto& [type, components] : state.GetInstalledComponents().GetTable()) {
    for (const auto& [name, installed] : components) {
      if (installed.level == media.GetLevel()) return;
    }
  }
  ZORInsIO::Delete((install_data + media.GetLevelText() + action_results::kListFile).GetPath());
}

// The level's record as it is on disk, with this run taken in.
ZORInsInstallData MakeRecord(const ZORInsDB& state, const Path& install_data) {
  const ZORInsVersion& level = state.GetMedia()->GetLevel();
  const std::string path = (install_data + (kRecordFilePrefix + level.GetText())).GetPath();
  ZORInsInstallData record;
  if (!level.GetText().empty() && ZORInsIO::Exists(path)) {
    record.ReadRecordFile(path, level, state.GetInstallMode(),
                          ZORInsInstallData::UserValues::kKeep);
  }
  record.AddCurrentRun(state);
  return record;
}

// The folders that the run listed before it made them join those of the runs before, among the
// final `records`, so that the uninstallation can tell them from the administrator's.
void KeepMadeFolders(const Path& install_data, const Path& records) {
  std::string lines;
  for (const Path& list :
       {install_data + kMadeFoldersFile, install_data + kIncompleteFolder + kMadeFoldersFile}) {
    lines += ZORInsIO::ReadWholeFile(list.GetPath()).value_or("");
  }
  if (lines.empty()) return;
  const std::string path = (records + kMadeFoldersFile).GetPath();
  if (std::string failure; !ZORInsIO::ReplaceFile(path, lines, ZORInsIO::kPrivateMode, &failure)) {
    throw ZORInsError::Exception{DescribeUnwrittenFile(path, failure),
                                 ZORInsInstallData::kModule.Error()};
  }
}

// Names what a first installation left in `install_data` that never wrote its records, which the
// uninstallation then removes; the logs stay, as after any uninstallation.
void TellOfLeftovers(const Path& install_data) {
  std::vector<std::string> names = folder_listing::ListNames(install_data, ZORInsIO::kAnyType);
  std::erase(names, std::string{kLogFolder});
  std::ranges::sort(names);
  std::string line = "Nothing was installed in " + install_data.GetParent().GetPath() +
                     ". What a first installation that did not finish left in " +
                     install_data.GetPath() + " is removed: ";
  for (const std::string& name : names) line += name + (&name == &names.back() ? "." : ", ");
  ZORInsLoggers::LogLine(ZORInsLoggers::Everything, line);
  ZORInsCommunication::GetInstance().messageQueue.Push<ZORInsMessageProgressInfo>(std::move(line));
}

// Removes `folder` and its ancestors below `top` for as long as they are empty.
void PruneBelow(const Path& top, Path folder) {
  while (NameInside(top, folder) && ZORInsIO::DeleteFolderIfEmpty(folder.GetPath())) {
    folder = folder.GetParent();
  }
}

// A successful uninstallation leaves nothing that a later run could take for an installation or its
// backups, only the logs; one that failed or was cancelled keeps its records, so that it can be run
// again. Files that the administrator chose to leave behind stay as files of their own, and so do
// the administrator's folders, empty or not: the removal of the installed files took away those
// that held only installed files.
//
// Until the records go, a kill leaves a target that the same uninstallation finishes; so the
// backups go first, and the folders that the installation emptied.
void TidyUninstalledTarget(const ZORInsDB& state) {
  const ZORInsMedia& media = *state.GetMedia();
  const std::optional<Path> target = FindTarget(media, /*must_be_fixed=*/true);
  if (!target || !ZORInsIO::Exists(target->GetPath())) return;
  const bool succeeded = state.HasSucceeded();
  if (!state.TakesUpLeftovers()) {
    if (succeeded) ZORInsIO::Delete((*target + kBackupFolder).GetPath());
    const std::string name = media.GetOsds() + Path::SepC + ZORSysRscGetBundleName();
    if (const std::optional<Path> bundle = JoinInside(*target, name)) {
      if (ZORInsIO::Exists(bundle->GetPath()) && !ZORInsActionRemoveFiles::KeptTargetBundle())
        Attempt([&] { ZORInsIO::DeleteFile(bundle->GetPath()); });
      PruneBelow(*target, bundle->GetParent());
    }
  }
  if (!succeeded) return;
  if (state.TakesUpLeftovers()) TellOfLeftovers(*target + kInstallDataFolder);
  uninstalled::DropRecords(*target + kInstallDataFolder);
  ZORInsIO::RemoveEmptyDirectories((*target + kInstallDataFolder).GetPath());
  ZORInsIO::DeleteFolderIfEmpty(target->GetPath());
  Attempt([&] {
    kept_files::Report(*target, ZORInsLoggers::GetLogFolder(),
                       ZORInsActionRemoveFiles::FoldersBesideTarget());
  });
}

}  // namespace

// The journal and the "incomplete" snapshot, from which a later run takes up this one.
void ZORInsDB::WriteSnapshot(const Path& install_data) {
  // What this run published early is its own: a kill while it went would leave a published
  // snapshot whose description is gone, which no later run can read.
  if (!early_snapshot_written_) DropAbandonedDescription(*this, install_data);
  ZORInsLoggers::ChangePath(ZORInsLoggers::Journal, install_data);
  snapshot::DiscardDraft(install_data);
  const Path folder = snapshot::Folder(install_data);
  try {
    CopyWhole(meta_toc_path_, folder + kMetaTOCFile);
    CopyWhole(media_xml_path_, folder + kMediaXMLFile);
    CopyWhole(media_db_path_, folder + kMediaDBFile);
    WriteInstallData();
    snapshot::PublishDraft(install_data);
  } catch (const std::exception&) {
    Attempt([&] { snapshot::DiscardDraft(install_data); });
    throw;
  }
}

// A reconfiguration is not resumed, but the next one repeats what a kill stopped: its journal
// stays in the records until it ends well, and the next one takes up the marks of its appends.
void ZORInsDB::KeepJournalOfReconfiguration(const Path& install_data) {
  const Path folder = install_data + kReconfigurationFolder;
  journal_->TakeUpMarks((folder + kJournalFile).GetPath());
  ZORInsLoggers::ChangePath(ZORInsLoggers::Journal, folder);
}

void ZORInsDB::SaveInstallData() {
  if (const std::optional<Path> target = FindTarget(*media_, /*must_be_fixed=*/false)) {
    const Path install_data = *target + kInstallDataFolder;
    ZORInsLoggers::ChangePath(install_data + kLogFolder + NameLogFolder(*media_));
    WriteXMLReport();
    if (install_mode_ == InstallMode::Reconfig) KeepJournalOfReconfiguration(install_data);
    if (InstallsFiles(install_mode_)) {
      const bool published_before =
          early_snapshot_written_ || ZORInsIO::Exists((install_data + kIncompleteFolder).GetPath());
      WriteSnapshot(install_data);
      snapshot_published_ = !published_before;
    }
  }
  rollback_enabled_ = false;
}

bool ZORInsDB::WithdrawUnchangedRun() {
  if (!std::exchange(snapshot_published_, false)) return false;
  const std::optional<Path> target = FindTarget(*media_, /*must_be_fixed=*/true);
  if (!target) return false;
  const Path install_data = *target + kInstallDataFolder;
  snapshot::Withdraw(install_data);
  ZORInsLoggers::ChangePath(ZORInsLoggers::Journal, Path{ZORInsLoggers::GetLogFolder()});
  DropAbandonedDescription(*this, install_data);
  DropAbandonedActionResults(*this, install_data);
  ZORInsIO::RemoveEmptyDirectories((install_data + media_->GetLevelText()).GetPath());
  return true;
}

void ZORInsDB::SaveEarlyInstallData() {
  if (!rollback_enabled_ || early_snapshot_written_ || !InstallsFiles(install_mode_)) return;
  const std::optional<Path> target = FindTarget(*media_, /*must_be_fixed=*/true);
  if (!target) return;
  const Path install_data = *target + kInstallDataFolder;
  const bool published_before = ZORInsIO::Exists((install_data + kIncompleteFolder).GetPath());
  WriteSnapshot(install_data);
  early_snapshot_written_ = true;
  early_snapshot_published_ = !published_before;
}

void ZORInsDB::DropEarlyInstallData() {
  if (!std::exchange(early_snapshot_published_, false)) return;
  const std::optional<Path> target = FindTarget(*media_, /*must_be_fixed=*/true);
  if (!target) return;
  const Path install_data = *target + kInstallDataFolder;
  // The snapshot goes first: a kill after it leaves a target at the level that the run found.
  snapshot::Withdraw(install_data);
  ZORInsLoggers::ChangePath(ZORInsLoggers::Journal, Path{ZORInsLoggers::GetLogFolder()});
  DropAbandonedDescription(*this, install_data);
  DropAbandonedActionResults(*this, install_data);
  ZORInsIO::RemoveEmptyDirectories(install_data.GetPath());
}

void ZORInsDB::CleanUpTarget() {
  if (install_mode_ == InstallMode::Uninstall) {
    TidyUninstalledTarget(*this);
  } else if (install_mode_ != InstallMode::SoftwareMgt) {
    WriteInstallData();
  }
}

void ZORInsDB::WriteInstallData() {
  const std::optional<Path> target = FindTarget(*media_, /*must_be_fixed=*/true);
  const bool succeeded = HasSucceeded();
  // A reconfiguration cannot be resumed, so one that failed leaves the records as they were.
  if (!target || (!succeeded && install_mode_ == InstallMode::Reconfig)) return;
  const Path install_data = *target + kInstallDataFolder;
  const bool has_snapshot = InstallsFiles(install_mode_);
  const Path folder = !succeeded     ? snapshot::Folder(install_data)
                      : has_snapshot ? snapshot::PrepareFinalRecords(install_data)
                                     : install_data;

  const ZORInsInstallData record = MakeRecord(*this, install_data);
  ZORInsInstalledComponents components = *installed_components_;
  components.AddSelectedProducts(*this, record);

  const std::string answers =
      succeeded ? NameAnswersFile(*media_, install_mode_) : kIncompleteAnswersFile;
  // Files installed early may be on disk before the panels have fixed the other folders that the
  // administrator gave: a run that takes up a killed one needs each of them.
  std::map<std::string, std::string> given_folders;
  if (!succeeded) {
    for (const auto& variable : media_->GetVariableTable()) {
      if (variable->GetType() != ZORInsVariable::Type::Path || variable->IsFixed()) continue;
      const std::string& name = variable->GetName();
      if (!HasPreviousValue(name, {}, variable->GetFeature())) continue;
      const ZORInsVariableSetting& given =
          GetPreviousValue(name, {}, variable->GetFeature()).setting;
      if (given.HasValue() && !given.GetValue().empty()) {
        given_folders.try_emplace(name, given.GetValue());
      }
    }
  }
  WriteAnswersFile(*media_, (folder + answers).GetPath(), given_folders);
  if (!values_xml_path_.empty() && !silent_) UpdateSharedAnswersFile(*media_, values_xml_path_);
  if (has_snapshot) {
    KeepDescription(*media_, install_data, given_modes_, kept_out_files_);
  } else if (succeeded) {
    KeepGivenModes(*media_, install_data, given_modes_);
  }
  if (succeeded) action_results::Compact(install_data, media_->GetLevelText());
  record.WriteRecordFile(folder, succeeded);
  components.Write(folder);
  if (!succeeded) return;
  if (has_snapshot) KeepMadeFolders(install_data, folder);

  // The journal is the run's record: until its copy is safe among the logs the target keeps it,
  // and the records stay those of an unfinished run, which a failed copy leaves for a resume.
  const std::string journal =
      ZORInsLoggers::CopyToPath(ZORInsLoggers::Journal, Path{ZORInsLoggers::GetLogFolder()});
  if (has_snapshot) snapshot::CommitFinalRecords(install_data);
  if (!journal.empty()) Attempt([&] { ZORInsIO::DeleteFile(journal); });
  if (install_mode_ == InstallMode::Reconfig) {
    ZORInsIO::RemoveEmptyDirectories((install_data + kReconfigurationFolder).GetPath());
  }
}
