#include "engine/actions/files/remove_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/actions/files/action_results.h"
#include "engine/actions/files/administrators_files.h"
#include "engine/actions/files/backups.h"
#include "engine/actions/files/bundle.h"
#include "engine/actions/files/change_backup.h"
#include "engine/actions/files/delivery.h"
#include "engine/actions/files/errors.h"
#include "engine/actions/files/file_action.h"
#include "engine/actions/files/file_hash.h"
#include "engine/actions/files/installed_files.h"
#include "engine/actions/files/target_folders.h"
#include "engine/actions/files/unrecorded_entries.h"
#include "engine/config-actions/management/file_restoration.h"
#include "engine/core/environment.h"
#include "engine/core/error_queue.h"
#include "engine/core/logs/loggers.h"
#include "engine/core/ordered_work.h"
#include "engine/media/description/media.h"
#include "engine/media/layout.h"
#include "engine/media/state/db.h"
#include "engine/vocabulary/reserved_names.h"
#include "platform/bundles/resources.h"
#include "platform/zip/archive.h"
#include "setupbase/io/contained_path.h"
#include "setupbase/io/file_system.h"
#include "setupbase/io/find_file.h"
#include "setupbase/io/staged_file.h"

namespace {

using ZORInsIO::Path;

// Calls `visit` for each of the pairs until an exit is requested, and reports the progress in about
// a hundred steps of one millisecond.
template <typename Pairs, typename Visitor>
void WalkWithProgress(const Pairs& pairs, Visitor visit) {
  constexpr std::size_t kSteps = 100;
  const std::size_t step_size = std::max<std::size_t>(pairs.size() / kSteps, 1);
  std::size_t count = 0;
  for (const auto& [key, value] : pairs) {
    visit(key, value);
    if (++count % step_size != 0) continue;
    if (ZORInsAction::IsExitInstallerRequested()) return;
    ZORInsAction::AddDuration(1);
  }
}

std::optional<Path> ResolveOrLog(TargetFolders& folders, const InstalledFile& file) {
  std::optional<Path> path = folders.Resolve(file.target, file.dest);
  if (!path) LogFileError(DescribeEscape(file.dest, folders.FolderOf(file.target).GetPath()));
  return path;
}

// An installed file that a removal leaves, and why.
struct Remaining {
  std::string path;
  std::string reason;
};

// Nothing when nothing is left at the path, one that was missing already included; otherwise the
// file and the reason.
std::optional<Remaining> DeleteOrLog(const Path& path) {
  std::string reason;
  try {
    ZORInsIO::DeleteFile(path.GetPath());
    return std::nullopt;
  } catch (const std::exception& error) {
    LogFileError(error.what());
    reason = error.what();
  }
  try {
    if (!ZORInsIO::GetTypeIfPresent(path.GetPath())) return std::nullopt;
  } catch (const std::exception&) {
    // It remains, as far as anyone can tell.
  }
  return Remaining{path.GetPath(), std::move(reason)};
}

// The failure of a removal that leaves installed files behind, naming the first of them in order
// and why the first remains, and then the emptied folders that remain, each with why; the Errors
// log has a line for each.
std::string DescribeRemaining(std::vector<Remaining> files, std::vector<Remaining> folders = {}) {
  const auto name = [](std::vector<Remaining>& entries, const char* one, const char* several,
                       bool each_reason) {
    constexpr std::size_t kNamed = 10;
    std::ranges::sort(entries, {}, &Remaining::path);
    std::string text = std::to_string(entries.size()) + (entries.size() == 1 ? one : several);
    for (std::size_t i = 0; i < std::min(entries.size(), kNamed); ++i) {
      text += (i == 0 ? "" : ", ") + entries[i].path;
      if (each_reason && !entries[i].reason.empty()) text += " (" + entries[i].reason + ')';
    }
    if (entries.size() > kNamed) text += ", ...";
    return text + '.';
  };
  std::string text;
  if (!files.empty()) {
    text = name(files, " installed file could not be deleted and remains: ",
                " installed files could not be deleted and remain: ", /*each_reason=*/false);
    if (!files.front().reason.empty()) {
      text += (files.size() == 1 ? " " : " The first: ") + files.front().reason;
    }
  }
  if (!folders.empty()) {
    if (!text.empty()) text += ' ';
    text +=
        name(folders, " folder that only installed files filled could not be deleted and remains: ",
             " folders that only installed files filled could not be deleted and remain: ",
             /*each_reason=*/true);
  }
  return text;
}

// A link to a folder is a file here, and so is what cannot be looked at.
bool IsFolder(const Path& path) {
  try {
    return ZORInsIO::GetTypeIfPresent(path.GetPath()) == ZORInsIO::Type::Directory;
  } catch (const std::exception&) {
    return false;
  }
}

// Workers read and deflate the obsolete files; the engine thread saves and deletes them in turn.
class ObsoleteFiles {
 public:
  explicit ObsoleteFiles(const ZORInsAction& action)
      : action_{action},
        folders_{action},
        backup_folder_{folders_.BackupFolder()},
        workers_{GetWorkerCount()},
        room_{MakeBackupRoom(backup_folder_, workers_)},
        preparing_{workers_, workers_ * kFilesPerWorker} {}

  // False, with the reason queued, when a file stays because it could not be backed up or deleted.
  bool Remove() {
    folders_.Recall(InstalledFilesContainer::GetInstance(action_).GetRecordedValues());
    // Nothing undoes the removals.
    for (const auto& [key, file] : InstalledFilesContainer::GetInstance(action_)) {
      if (file.obsolete) NoteLastingBackup(backup_folder_ + file.level->GetText());
    }
    folders_.PlaceTargetBundle();
    if (!CanWriteBundle()) return false;
    const std::string token = action_.GetMedia().GetOsds();
    WalkWithProgress(Collect(), [&](const std::string& path, const InstalledFile* file) {
      const auto entry =
          file->inBundle ? ZORInsBundle::EntryNameOf(file->dest, token) : std::nullopt;
      if (entry) {
        RemoveEntry(*entry, *file);
      } else {
        RemovePlainFile(Path{path}, *file);
      }
    });
    while (!removals_.empty()) SaveAndDelete();
    // A folder that held only obsolete files goes, and so does one that held only such folders.
    for (const auto& [folder, file] : parents_) RemoveIfEmptied(Path{folder}, *file);
    if (!remaining_.empty())
      ZORInsErrorQueue::Push(DescribeRemaining(remaining_), ZORInsErrorQueue::Tech);
    return all_saved_ && remaining_.empty();
  }

 private:
  // By full path. Two target variables may name one folder: a path goes only when every record that
  // leads to it is obsolete. In the order of the paths, the files of a folder come together, and
  // each folder on the way is opened once.
  std::map<std::string, const InstalledFile*> Collect() {
    const InstalledFilesContainer& installed = InstalledFilesContainer::GetInstance(action_);
    std::map<std::string, const InstalledFile*> obsolete;
    for (const auto& [key, file] : installed) {
      if (!file.obsolete) continue;
      if (const auto path = ResolveOrLog(folders_, file))
        obsolete.try_emplace(path->GetPath(), &file);
    }
    for (const auto& [key, file] : installed) {
      if (file.obsolete) continue;
      if (const auto path = folders_.Resolve(file.target, file.dest))
        obsolete.erase(path->GetPath());
    }
    return obsolete;
  }

  // The writer would stop at the first entry, and an entry that cannot be read cannot be saved,
  // after files have gone, so nothing goes.
  bool CanWriteBundle() const {
    const InstalledFilesContainer& installed = InstalledFilesContainer::GetInstance(action_);
    if (!installed.HoldsBundleEntries(/*obsolete_only=*/true)) return true;
    ZORInsBundle& bundle = ZORInsActionFile::GetTargetBundle();
    std::string refusal = bundle.DescribeBlockedWriter();
    if (refusal.empty()) refusal = bundle.RefuseUntrustedPlace();
    const std::string token = action_.GetMedia().GetOsds();
    for (const auto& [key, file] : installed) {
      if (!refusal.empty()) break;
      if (!file.obsolete || !file.inBundle) continue;
      if (const auto entry = ZORInsBundle::EntryNameOf(file.dest, token)) {
        refusal = bundle.RefuseUnreadableEntry(*entry, "removes it, which saves it first");
      }
    }
    if (!refusal.empty()) ZORInsErrorQueue::Push(refusal, ZORInsErrorQueue::Tech);
    return refusal.empty();
  }

  void RemoveEntry(const std::string& name, const InstalledFile& file) {
    ZORInsBundle& bundle = ZORInsActionFile::GetTargetBundle();
    if (bundle.LacksEntry(name)) return;
    if (const std::string why = bundle.BackupEntry(file.level->GetText(), name, backup_folder_);
        !why.empty()) {
      LogFileError(why);
      return Keep(name);
    }
    if (!IsSuccess(bundle.DeleteEntry(bundle.PathOf(name)))) {
      LogFileError("Failed to delete " + name + " from the bundle.");
      remaining_.push_back({bundle.PathOf(name), {}});
    }
  }

  void RemovePlainFile(const Path& path, const InstalledFile& file) {
    // An interrupted run may have deleted the file and not yet its folder.
    parents_.try_emplace(path.GetParent().GetPath(), &file);
    // A folder in its place is the new level's or the administrator's: the file went before.
    if (!ZORInsIO::Exists(path.GetPath()) || IsFolder(path)) return;
    if (!preparing_.HasRoom()) SaveAndDelete();
    // On one thread, the file is read as it is saved.
    ZipRoom* room = workers_ > 1 ? &room_ : nullptr;
    preparing_.Add([path = path.GetPath(), folder = folders_.FolderOf(file.target).GetPath(),
                    room](std::stop_token) { return VEKSysZipFile::Prepare(path, folder, room); });
    removals_.push_back({path, &file});
  }

  // The oldest file that the workers read goes once it is saved.
  void SaveAndDelete() {
    const Removal removal = std::move(removals_.front());
    removals_.pop_front();
    const ZipPreparedFile prepared = preparing_.Take();
    const InstalledFile& file = *removal.file;
    if (!AddToBackupArchive(prepared, file.level->GetText(), file.target, backup_folder_)) {
      return Keep(removal.path.GetPath());
    }
    if (auto remaining = DeleteOrLog(removal.path)) remaining_.push_back(std::move(*remaining));
  }

  // A folder that the obsolete files leave empty goes too, saved beside them with its owner, mode
  // and time, so that a rollback makes it as it was before it puts them back. Whatever is not an
  // empty folder stays.
  // Saved first, so that a rollback gives it back with its owner and mode; then the folder above
  // it, should that hold nothing more. The folder of the target variable itself stays.
  void RemoveIfEmptied(Path folder, const InstalledFile& file) {
    const Path& top = folders_.FolderOf(file.target);
    while (NameInside(top, folder) && IsFolder(folder) &&
           ZORInsIO::FindFile::IsDirectoryEmpty(folder.GetPath())) {
      if (!ZORInsActionFile::AddToBackupArchive(folder, file.level->GetText(), file.target, top,
                                                backup_folder_)) {
        return Keep(folder.GetPath());
      }
      if (!ZORInsIO::DeleteFolderIfEmpty(folder.GetPath())) return;
      folder = folder.GetParent();
    }
  }

  void Keep(const std::string& name) {
    LogFileError("File \"" + name + "\" cannot be backed up and was not removed.");
    all_saved_ = false;
  }

  struct Removal {
    Path path;
    const InstalledFile* file;
  };

  const ZORInsAction& action_;
  TargetFolders folders_;
  const Path backup_folder_;
  const unsigned workers_;
  ZipRoom room_;  // Declared before what its loans are held in.
  OrderedWork<ZipPreparedFile> preparing_;
  std::deque<Removal> removals_;
  // With a file that was in each: a folder comes before its ancestors.
  std::map<std::string, const InstalledFile*, std::greater<>> parents_;
  std::vector<Remaining> remaining_;  // Could not be deleted; the records keep them.
  bool all_saved_ = true;
};

// An upgrade that did not finish may have been stopped before it saved and replaced what stands at
// the place of one of its files: a file of other content is the administrator's, and stays, unless
// it holds what an action of the installation wrote into the file that the run had put there.
bool IsUnreached(const Path& path, const InstalledFile& file,
                 const InstalledFilesContainer& installed, const action_results::Results& results) {
  const ZORInsVersion* newest = installed.GetNewestLevel();
  if (file.inBundle || file.earlier || newest == nullptr || !(*file.level == *newest)) {
    return false;
  }
  if (ZORInsIO::GetTypeIfPresent(path.GetPath()) != ZORInsIO::Type::File) return false;
  const auto written = results.files.find({file.target, file.dest});
  if (written != results.files.end() &&
      written->second.origin != action_results::Origin::kReplaced &&
      action_results::StillHolds(written->second, path.GetPath(), /*unfinished=*/true)) {
    return false;
  }
  return FileHasher{}.Hash(path.GetPath()) != file.hash;
}

// A shipped file that an action of the installation then wrote goes while it holds what the action
// left there or what was shipped; anything else the administrator wrote since, and it stays as
// hers.
bool IsChangedSinceAction(const Path& path, const InstalledFile& file,
                          const action_results::Results& results, bool unfinished) {
  const auto found = results.files.find({file.target, file.dest});
  if (found == results.files.end()) return false;
  try {
    if (ZORInsIO::GetTypeIfPresent(path.GetPath()) != ZORInsIO::Type::File) return false;
  } catch (const std::exception&) {
    return false;  // The deletion names why it cannot be looked at.
  }
  if (action_results::StillHolds(found->second, path.GetPath(), unfinished)) return false;
  return FileHasher{}.Hash(path.GetPath()) != file.hash;
}

// The files that the actions of an upgrade noted as made where nothing was: the upgrade's own, even
// when an action of it has edited one of its new files since.
std::unordered_set<std::string> ListMadeByUpgrades(TargetFolders& folders) {
  std::unordered_set<std::string> made;
  const std::string backups = folders.BackupFolder().GetPath();
  if (backups.empty() || !ZORInsIO::Exists(backups)) return made;
  for (ZORInsIO::FindFile level{backups, ZORInsIO::Type::Directory}; !level.End(); level.Next()) {
    for (ZORInsIO::FindFile list{level.GetPath(), ZORInsIO::Type::File}; !list.End(); list.Next()) {
      std::string variable = list.GetName();
      if (!variable.ends_with(kCreatedListExtension)) continue;
      variable.resize(variable.size() - std::string_view{kCreatedListExtension}.size());
      try {
        for (const std::string& name : ReadCreatedNames(list.GetPath())) {
          if (const std::optional<Path> path = folders.Resolve(variable, name)) {
            made.insert(path->GetPath());
          }
        }
      } catch (const std::exception& error) {
        // Its files count as the administrator's then, which keeps them.
        LogFileError(error.what());
      }
    }
  }
  return made;
}

// The files that the installation's actions wrote and no record of installed files knows: one that
// still holds what an action left, or, in a run that did not finish, that a kill stopped an action
// writing, goes, and so does every working copy of the writers. One that the administrator changed
// since stays as hers, and so does one that replaced a file that nothing kept. Gives the folders of
// what went.
std::map<std::string, std::string, std::greater<>> RemoveActionResults(
    TargetFolders& folders, InstalledFilesContainer& installed,
    const action_results::Results& results, bool unfinished, std::vector<Remaining>& remaining) {
  std::map<std::string, std::string, std::greater<>> parents;
  const auto remove = [&](const std::string& variable, const Path& path) {
    if (auto left = DeleteOrLog(path)) remaining.push_back(std::move(*left));
    parents.try_emplace(path.GetParent().GetPath(), variable);
  };
  for (const auto& [variable, name] : results.working_copies) {
    const std::optional<Path> path = folders.Resolve(variable, name);
    if (path && ZORInsIO::GetTypeIfPresent(path->GetPath()) == ZORInsIO::Type::File &&
        installed.Find(variable, name) == nullptr) {
      remove(variable, *path);
    }
  }
  for (const auto& [key, result] : results.files) {
    const auto& [variable, name] = key;
    const std::optional<Path> path = folders.Resolve(variable, name);
    // A write that a finished run announced and never made left nothing of the installation's.
    if (!path || installed.Find(variable, name) != nullptr || (!result.written && !unfinished) ||
        ZORInsIO::GetTypeIfPresent(path->GetPath()) != ZORInsIO::Type::File) {
      continue;
    }
    if (result.origin != action_results::Origin::kReplaced &&
        action_results::StillHolds(result, path->GetPath(), unfinished)) {
      remove(variable, *path);
    } else {
      action_results::NoteChangedSince(path->GetPath());
    }
  }
  return parents;
}

// The entries of the bundle that no level of the installation installed, the administrator's;
// nothing when the bundle cannot be listed.
std::vector<std::string> ListUnrecordedEntries(ZORInsBundle& bundle,
                                               const InstalledFilesContainer& installed,
                                               const std::string& token) {
  std::unordered_set<std::string> recorded;
  for (const auto& [key, file] : installed) {
    if (!file.inBundle) continue;
    if (auto entry = ZORInsBundle::EntryNameOf(file.dest, token))
      recorded.insert(std::move(*entry));
  }
  return unrecorded_entries::List(bundle, recorded);
}

bool& TargetBundleKept() {
  static bool kept = false;
  return kept;
}

std::vector<std::string>& BesideTarget() {
  static std::vector<std::string> folders;
  return folders;
}

// The folders of the recorded files that are neither the installation folder, nor in it, nor
// above it.
std::vector<std::string> FindFoldersBesideTarget(TargetFolders& folders,
                                                 const InstalledFilesContainer& installed) {
  const Path& target = folders.FolderOf(kTargetPathVariable);
  std::set<std::string> variables;
  for (const auto& [key, file] : installed) variables.insert(file.target);
  std::vector<std::string> beside;
  for (const std::string& variable : variables) {
    Path folder;
    try {
      folder = folders.FolderOf(variable);
    } catch (const std::exception&) {
      continue;  // Its files were logged as not found.
    }
    if (folder.IsEmpty() || folder == target || NameInside(target, folder) ||
        NameInside(folder, target)) {
      continue;
    }
    if (std::ranges::find(beside, folder.GetPath()) == beside.end()) {
      beside.push_back(folder.GetPath());
    }
  }
  return beside;
}

// "The bundle ".../Resources.ZORRsc" stays whole, as it holds 1 entry that no level of the
// installation installed: code/own."
void TellKeptBundle(const Path& bundle, const std::vector<std::string>& entries) {
  const std::string line = "The bundle \"" + bundle.GetPath() + "\" stays whole, as it holds " +
                           unrecorded_entries::Name(entries);
  ZORInsLoggers::LogLine(ZORInsLoggers::Everything, line);
  ZORInsAction::ProgressAddInfo(line);
}

// The installation's bundle goes with its entries, and so does what a killed writer left beside
// it; its folder then goes as those of the plain files do. A bundle that also holds entries that
// no level installed stays whole with them, and is named. What stays fails the removal while the
// records are there, so that the next uninstallation finishes it.
void RemoveTargetBundle(const InstalledFilesContainer& installed, const std::string& token,
                        std::vector<Remaining>& remaining,
                        std::map<std::string, std::string, std::greater<>>& parents) {
  ZORInsBundle& bundle = ZORInsActionFile::GetTargetBundle();
  const std::string name = ZORSysRscGetBundleName();
  std::string leftover;
  try {
    leftover = bundle.ClearWriterLeftover();
  } catch (const std::exception& error) {
    leftover = error.what();
  }
  if (!leftover.empty()) {
    LogFileError(leftover);
    remaining.push_back({.path = bundle.PathOf("~" + name + ".new"), .reason = leftover});
  }
  // Gone already, after an earlier run of the uninstallation; what cannot be looked at is there.
  const Path file{bundle.PathOf(name)};
  bool present = true;
  try {
    present = ZORInsIO::GetTypeIfPresent(file.GetPath()).has_value();
  } catch (const std::exception&) {
  }
  if (const std::vector<std::string> foreign =
          present ? ListUnrecordedEntries(bundle, installed, token) : std::vector<std::string>{};
      !foreign.empty()) {
    TargetBundleKept() = true;
    TellKeptBundle(file, foreign);
  } else if (present) {
    if (auto left = DeleteOrLog(file)) remaining.push_back(std::move(*left));
  }
  parents.try_emplace(bundle.GetPath(), kTargetPathVariable);
}

}  // namespace

bool ZORInsActionRemoveFiles::KeptTargetBundle() { return TargetBundleKept(); }

const std::vector<std::string>& ZORInsActionRemoveFiles::FoldersBesideTarget() {
  return BesideTarget();
}

ResultCode ZORInsActionRemoveFiles::DoExecute() {
  const bool all_saved = ObsoleteFiles{*this}.Remove();
  ResetExistingDirectories();
  // A resumed run does not repeat this action, so the bundles must be on disk before it counts.
  CloseBackupArchives();
  // The error queue says why: an upgrade that keeps a file of the older level is not complete, and
  // its records still name the file.
  return all_saved ? Success() : Error();
}

ResultCode ZORInsActionRemoveFiles::DoDelete() {
  TargetFolders folders{*this};
  folders.Recall(InstalledFilesContainer::GetInstance(*this).GetRecordedValues());
  std::map<std::string, std::string, std::greater<>> parents;  // To the variables of their files.
  std::vector<Remaining> remaining;
  std::vector<Remaining> remaining_folders;
  const InstalledFilesContainer& installed = InstalledFilesContainer::GetInstance(*this);
  const Path unfinished_run =
      folders.FolderOf(kTargetPathVariable) + kInstallDataFolder + kIncompleteFolder;
  const bool unfinished = ZORInsIO::Exists(unfinished_run.GetPath());
  const std::unordered_set<std::string> made_by_upgrade =
      unfinished ? ListMadeByUpgrades(folders) : std::unordered_set<std::string>{};
  // What an earlier run of this uninstallation gave back is the administrator's, and the lists of
  // what the actions wrote tell their files from hers: without them, nothing goes.
  const Path install_data = folders.FolderOf(kTargetPathVariable) + kInstallDataFolder;
  const Path given_back_list = install_data + administrators_files::kGivenBackFile;
  std::set<std::string> back_already;
  action_results::Results results;
  try {
    back_already = administrators_files::ReadGivenBack(folders, given_back_list);
    results = action_results::Read(install_data);
  } catch (const std::exception& error) {
    std::string reason = error.what();
    if (reason.ends_with('\n')) reason.pop_back();
    return Fail(reason + ", so no installed file is removed.");
  }
  const std::string token = GetMedia().GetOsds();
  WalkWithProgress(installed, [&](const std::string&, const InstalledFile& file) {
    if (!file.obsolete) return;
    // An entry goes with the bundle; its name is no plain file's.
    if (file.inBundle && ZORInsBundle::EntryNameOf(file.dest, token)) return;
    if (const std::optional<Path> path = ResolveOrLog(folders, file)) {
      // Its folder goes should the earlier run have been stopped before the file was in it.
      if (back_already.contains(path->GetPath())) {
        parents.try_emplace(path->GetParent().GetPath(), file.target);
        return;
      }
      // An upgrade put a folder in the file's place; its files are recorded.
      if (IsFolder(*path)) return;
      if (unfinished && !made_by_upgrade.contains(path->GetPath()) &&
          IsUnreached(*path, file, installed, results)) {
        return;
      }
      if (IsChangedSinceAction(*path, file, results, unfinished)) {
        action_results::NoteChangedSince(path->GetPath());
        return;
      }
      if (auto left = DeleteOrLog(*path)) remaining.push_back(std::move(*left));
      parents.try_emplace(path->GetParent().GetPath(), file.target);
    }
  });
  parents.merge(RemoveActionResults(folders, InstalledFilesContainer::GetInstance(*this), results,
                                    unfinished, remaining));
  if (installed.HoldsBundleEntries() && folders.PlaceTargetBundle()) {
    RemoveTargetBundle(installed, token, remaining, parents);
  }
  // An installation that was killed may have left the file it was writing.
  // The administrator's folders stay, even when they are empty; those that held only installed
  // files go.
  for (const auto& [folder, variable] : parents) {
    ZORInsIO::DeleteIfPresent(
        (Path{folder} + std::string{ZORInsIO::StagedFile::kSharedName}).GetPath());
    // An empty folder that stays would pass for the administrator's.
    if (auto stays = folders.PruneUpwards(Path{folder}, variable)) {
      remaining_folders.push_back({.path = stays->path.GetPath(), .reason = stays->reason});
    }
  }
  // A run that was killed may have made them for files that it did not record.
  for (const std::string& folder : ListMadeFolders(folders.FolderOf(kTargetPathVariable))) {
    ZORInsIO::DeleteFolderIfEmpty(folder);
  }
  BesideTarget() = FindFoldersBesideTarget(folders, installed);
  if (!remaining.empty() || !remaining_folders.empty()) {
    ZORInsErrorQueue::Push(DescribeRemaining(remaining, remaining_folders), ZORInsErrorQueue::Tech);
  }
  // InstBkp goes with the installation, and with it the copies of the administrator's edits of
  // installed files that an upgrade replaced, which no record keeps either.
  const std::vector<std::string> unreturned = administrators_files::GiveBack(
      folders, folders.BackupFolder(), administrators_files::KeptFilesFolder(install_data),
      /*writer_killed=*/unfinished, given_back_list,
      EditedCopies(folders, folders.BackupFolder(), ReadShippedFiles(install_data, std::nullopt)));
  std::vector<std::string> kept_unreturned;
  if (const ZORInsDB* db = ZORInsDB::GetInstance()) {
    for (const std::string& kept : db->GetFoldersKeptByCommits()) {
      std::ranges::move(administrators_files::GiveBackKept(folders, Path{kept}, given_back_list),
                        std::back_inserter(kept_unreturned));
    }
  }
  if (!unreturned.empty()) {
    return Fail("The administrator's files that an upgrade saved in " +
                folders.BackupFolder().GetPath() +
                " cannot all be given back, so the backups stay. Not given back: " +
                administrators_files::NameUnreturned(unreturned) + '.');
  }
  // They stay where a commit kept them, and the next uninstallation tries again.
  if (!kept_unreturned.empty()) {
    return Fail(
        "The administrator's files that a commit kept cannot all be given back, so they "
        "stay where they are kept. Not given back: " +
        administrators_files::NameUnreturned(kept_unreturned) + '.');
  }
  if (!InstalledFilesContainer::GetInstance(*this).IsComplete()) {
    return Fail("A media.db under InstallData cannot be read, so the files that it lists remain.");
  }
  return remaining.empty() && remaining_folders.empty() ? Success() : Error();
}
